#include "latin1.h"

#include <array>
#include <cstdint>
#include <cstring>

namespace nubora::data::latin1 {

namespace {
// Unicode of the bytes 0x80..0x9F; the rest of the byte range is Unicode's own.
constexpr std::array<char16_t, 32> kHigh = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

int byteOf(char16_t c)
{
    if (c < 0x80 || (c >= 0xA0 && c <= 0xFF))
        return c;
    for (int i = 0; i < 32; ++i)
        if (kHigh[i] == c)
            return 0x80 + i;
    return -1;
}
} // namespace

namespace detail {

void decodeHigh(std::string_view bytes, QString& text)
{
    char16_t* out = reinterpret_cast<char16_t*>(text.data());
    for (size_t i = 0; i < bytes.size(); ++i)
        if (const unsigned char b = static_cast<unsigned char>(bytes[i]); b >= 0x80 && b < 0xA0)
            out[i] = kHigh[b - 0x80];
}

} // namespace detail

// Every byte widened (the bytes below 0x80 and from 0xA0 on are Unicode's
// own), then the few bytes that differ.
QString decode(std::string_view bytes) { return decodeFast(bytes); }

bool encode(QStringView text, std::string& out, char32_t* unmappable)
{
    out.clear();
    out.reserve(size_t(text.size()));
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        const int b = byteOf(c);
        if (b < 0) {
            if (unmappable) {
                char32_t code = c;
                if (QChar::isHighSurrogate(c) && i + 1 < text.size() && text[i + 1].isLowSurrogate())
                    code = QChar::surrogateToUcs4(c, text[i + 1].unicode());
                *unmappable = code;
            }
            return false;
        }
        out.push_back(char(b));
    }
    return true;
}

namespace {
// The code point that starts at utf8[i], and the index after it; U+FFFD for
// a byte that starts no well-formed sequence.
char32_t nextCodePoint(std::string_view utf8, std::size_t& i)
{
    const unsigned char lead = static_cast<unsigned char>(utf8[i++]);
    if (lead < 0x80)
        return lead;
    const int more = lead >= 0xF0 && lead <= 0xF4 ? 3 : lead >= 0xE0 ? 2 : lead >= 0xC2 && lead < 0xE0 ? 1 : -1;
    if (more < 0 || i + std::size_t(more) > utf8.size())
        return 0xFFFD;
    char32_t code = lead & (0x3F >> more);
    for (int k = 0; k < more; ++k) {
        const unsigned char next = static_cast<unsigned char>(utf8[i]);
        if ((next & 0xC0) != 0x80)
            return 0xFFFD;
        code = (code << 6) | (next & 0x3F);
        ++i;
    }
    return code;
}
} // namespace

std::optional<std::size_t> encodeUtf8(std::string_view utf8, char* out, char32_t* unmappable)
{
    std::size_t written = 0;
    for (std::size_t i = 0; i < utf8.size();) {
        const char32_t code = nextCodePoint(utf8, i);
        const int b = code > 0xFFFF ? -1 : byteOf(char16_t(code));
        if (b < 0) {
            if (unmappable)
                *unmappable = code;
            return std::nullopt;
        }
        out[written++] = char(b);
    }
    return written;
}

} // namespace nubora::data::latin1
