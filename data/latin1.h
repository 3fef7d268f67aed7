// Text on the wire. The server keeps text in its single-byte "latin1"
// character set, which is Windows code page 1252 with the five unassigned
// bytes mapped to themselves; the program works in Unicode. These two
// functions are the only place where one becomes the other.
#pragma once

#include <QString>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

namespace nubora::data::latin1 {

QString decode(std::string_view bytes);

namespace detail {
void decodeHigh(std::string_view bytes, QString& text);

// The bytes 'in' widened to UTF-16 at 'out'; whether one of them lies in
// 0x80..0x9F, where the server's latin1 differs from Unicode (their top
// three bits are 100). One pass, sixteen bytes at a time; the last block of
// a text of four bytes or more overlaps the one before it (its bytes are
// widened twice, alike), so that no text is read byte by byte past three.
inline bool widen(const unsigned char* in, std::size_t size, char16_t* out)
{
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    const __m128i top = _mm_set1_epi8(char(0xE0));
    const __m128i c1 = _mm_set1_epi8(char(0x80));
    const auto high = [&](__m128i v) { return _mm_cmpeq_epi8(_mm_and_si128(v, top), c1); };
    const auto load8 = [](const unsigned char* at) { return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(at)); };
    const auto load4 = [](const unsigned char* at) {
        std::uint32_t word;
        std::memcpy(&word, at, sizeof word);
        return _mm_cvtsi32_si128(int(word));
    };
    // The bytes a load leaves zero never lie in 0x80..0x9F.
    if (size >= 16) {
        __m128i seen = zero;
        const auto block = [&](std::size_t i) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i));
            seen = _mm_or_si128(seen, high(v));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_unpacklo_epi8(v, zero));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i + 8), _mm_unpackhi_epi8(v, zero));
        };
        for (std::size_t i = 0; i + 16 <= size; i += 16)
            block(i);
        if (size % 16 != 0)
            block(size - 16);
        return _mm_movemask_epi8(seen) != 0;
    }
    if (size >= 8) {
        const __m128i a = load8(in), b = load8(in + size - 8);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_unpacklo_epi8(a, zero));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + size - 8), _mm_unpacklo_epi8(b, zero));
        return _mm_movemask_epi8(_mm_or_si128(high(a), high(b))) != 0;
    }
    if (size >= 4) {
        const __m128i a = load4(in), b = load4(in + size - 4);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(out), _mm_unpacklo_epi8(a, zero));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(out + size - 4), _mm_unpacklo_epi8(b, zero));
        return _mm_movemask_epi8(_mm_or_si128(high(a), high(b))) != 0;
    }
#endif
    bool seen = false;
    for (std::size_t i = 0; i < size; ++i) {
        out[i] = in[i];
        seen |= (in[i] & 0xE0) == 0x80;
    }
    return seen;
}
} // namespace detail

// The same as decode, for the readers of many values (grids, exports): the
// string made and the bytes checked in one pass.
inline QString decodeFast(std::string_view bytes)
{
    if (bytes.empty())
        return QString::fromLatin1(bytes.data(), 0); // empty, null only without data
    QString text(qsizetype(bytes.size()), Qt::Uninitialized);
    if (detail::widen(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(),
                      reinterpret_cast<char16_t*>(text.data()))) [[unlikely]]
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
