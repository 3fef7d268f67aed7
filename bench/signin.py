#!/usr/bin/env python3
"""The sign-in of one `tools/bench signin` run: reads the results in the
folder given (signin-<program>-<records>-<repetition>.json, each one
sign-in of a fresh process, with load-<program>-<records>-<repetition>.txt
beside it) and prints, in Markdown, the medians at each size and the
largest size's over an empty log's, time and memory, against the target
(1.2x). The programs named after the folder (app_bench binaries) label the
results of each; one program unless told."""
import json
import os
import re
import statistics
import sys

TARGET = 1.2


def main():
    folder, programs = sys.argv[1], sys.argv[2:] or ["app_bench"]
    runs = {}   # (program, records) -> [benchmark results]
    loads = []
    for name in sorted(os.listdir(folder)):
        m = re.fullmatch(r"signin-(\d+)-(\d+)-(\d+)\.json", name)
        if m:
            with open(os.path.join(folder, name)) as f:
                data = json.load(f)
            for b in data["benchmarks"]:
                if b.get("error_occurred"):
                    print(f"{name}: {b.get('error_message', 'failed')}", file=sys.stderr)
                    return 1
                runs.setdefault((int(m.group(1)), int(m.group(2))), []).append(b)
        elif re.fullmatch(r"load-\d+-\d+-\d+\.txt", name):
            with open(os.path.join(folder, name)) as f:
                loads.append(float(f.read().split()[0]))
    if not runs:
        print("no results", file=sys.stderr)
        return 1
    if loads:
        print(f"Load average (1 min) before each process: {min(loads):.1f} to {max(loads):.1f}, "
              f"median {statistics.median(loads):.1f}, on {os.cpu_count()} processors.\n")
    print("| program | login records | processes | sign-in (Return to the first check) | peak resident | "
          "held after | server sent |")
    print("|---|---:|---:|---:|---:|---:|---:|")
    medians = {}
    for (p, records), bs in sorted(runs.items()):
        med = {k: statistics.median(b[k] for b in bs)
               for k in ("signin_ms", "peak_rss_mb", "held_mb", "server_sent_kb")}
        medians[(p, records)] = med
        label = programs[p] if p < len(programs) else str(p)
        print(f"| {label} | {records:,} | {len(bs)} | {med['signin_ms']:.0f} ms "
              f"({min(b['signin_ms'] for b in bs):.0f} to {max(b['signin_ms'] for b in bs):.0f}) | "
              f"{med['peak_rss_mb']:.1f} MB | {med['held_mb']:.1f} MB | {med['server_sent_kb']:,.1f} kB |")
    print("\n| program | largest over an empty log | time | peak resident | target | met |")
    print("|---|---|---:|---:|---|---|")
    for p in sorted({p for p, _ in runs}):
        sizes = sorted(r for q, r in runs if q == p)
        if len(sizes) < 2 or sizes[0] != 0:
            continue
        empty, large = medians[(p, 0)], medians[(p, sizes[-1])]
        t = large["signin_ms"] / empty["signin_ms"]
        m = large["peak_rss_mb"] / empty["peak_rss_mb"]
        met = t <= TARGET and m <= TARGET
        label = programs[p] if p < len(programs) else str(p)
        print(f"| {label} | {sizes[-1]:,} over 0 records | {t:.2f}x | {m:.2f}x | ≤ {TARGET}x both | "
              f"{'yes' if met else 'NO'} |")
    return 0


if __name__ == "__main__":
    sys.exit(main())
