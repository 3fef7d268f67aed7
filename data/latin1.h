// Text on the wire. The server keeps text in its single-byte "latin1"
// character set, which is Windows code page 1252 with the five unassigned
// bytes mapped to themselves; the program works in Unicode. These two
// functions are the only place where one becomes the other.
#pragma once

#include <QString>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

namespace nubora::data::latin1 {

QString decode(std::string_view bytes);

namespace detail {
// Whether one of the bytes of 'word' lies in 0x80..0x9F: its top three bits
// are 100, so that byte of (word & 0xE0...) ^ 0x80... is zero.
inline bool anyHigh(std::uint64_t word)
{
    const std::uint64_t x = (word & 0xE0E0E0E0E0E0E0E0ull) ^ 0x8080808080808080ull;
    return ((x - 0x0101010101010101ull) & ~x & 0x8080808080808080ull) != 0;
}
template <typename Word> Word load(const char* in)
{
    Word word;
    std::memcpy(&word, in, sizeof word);
    return word;
}
// Whether 'bytes' holds a byte of 0x80..0x9F, eight at a time (the last
// word overlapping the one before it).
inline bool anyHigh(std::string_view bytes)
{
    const char* in = bytes.data();
    const size_t size = bytes.size();
    if (size >= 8) {
        for (size_t i = 0; i + 8 <= size; i += 8)
            if (anyHigh(load<std::uint64_t>(in + i)))
                return true;
        return size % 8 != 0 && anyHigh(load<std::uint64_t>(in + size - 8));
    }
    if (size >= 4)
        return anyHigh(load<std::uint32_t>(in) | std::uint64_t(load<std::uint32_t>(in + size - 4)) << 32);
    for (size_t i = 0; i < size; ++i)
        if ((static_cast<unsigned char>(in[i]) & 0xE0) == 0x80)
            return true;
    return false;
}
void decodeHigh(std::string_view bytes, QString& text);
} // namespace detail

// The same as decode, for the readers of many values (grids, exports): most
// text has no byte where the server's latin1 differs from Unicode.
inline QString decodeFast(std::string_view bytes)
{
    QString text = QString::fromLatin1(bytes.data(), qsizetype(bytes.size()));
    if (detail::anyHigh(bytes)) [[unlikely]]
        detail::decodeHigh(bytes, text);
    return text;
}

// The bytes of 'text', or the first character that has no byte (as a code
// point) in 'unmappable'.
bool encode(QStringView text, std::string& out, char32_t* unmappable = nullptr);

// The bytes of the UTF-8 text 'utf8', written to 'out', which has room for
// utf8.size() bytes: their count, or nothing, with the first character that
// has no byte in 'unmappable' (U+FFFD for bytes that are no UTF-8). Writes
// nowhere else, so that a password stays in the memory it is given.
std::optional<std::size_t> encodeUtf8(std::string_view utf8, char* out, char32_t* unmappable = nullptr);

} // namespace nubora::data::latin1
