#!/usr/bin/env python3
"""make-ico.py OUT.ico IN.png...: one Windows icon file holding the PNG
pictures given, each as it is (Windows reads PNG pictures inside an .ico)."""
import struct
import sys


def png_size(data):
    if data[:8] != b"\x89PNG\r\n\x1a\n" or data[12:16] != b"IHDR":
        raise SystemExit(f"make-ico: not a PNG picture")
    return struct.unpack(">II", data[16:24])


def main(out, pngs):
    pictures = []
    for name in pngs:
        with open(name, "rb") as f:
            data = f.read()
        width, height = png_size(data)
        if width > 256 or height > 256:
            raise SystemExit(f"make-ico: {name} is larger than 256 pixels")
        pictures.append((width, height, data))
    head = struct.pack("<HHH", 0, 1, len(pictures))
    offset = len(head) + 16 * len(pictures)
    entries, blobs = b"", b""
    for width, height, data in pictures:
        # 0 stands for 256 in the entry's one-byte sizes.
        entries += struct.pack("<BBBBHHII", width % 256, height % 256, 0, 0, 1, 32, len(data), offset)
        blobs += data
        offset += len(data)
    with open(out, "wb") as f:
        f.write(head + entries + blobs)


if __name__ == "__main__":
    if len(sys.argv) < 3:
        raise SystemExit("usage: make-ico.py OUT.ico IN.png...")
    main(sys.argv[1], sys.argv[2:])
