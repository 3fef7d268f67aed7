// Fuzz target: the latin1 codec of the data layer, the one place where the
// server's single-byte text becomes Unicode and back.
//
// The input is read twice: as bytes from the server, and as UTF-16 text
// typed by a user.
//   * Bytes decode to one character each, the same whether decoded whole or
//     byte by byte, and encode back to the same bytes.
//   * Text encodes exactly when each of its characters is one that some
//     byte decodes to; the bytes then decode back to the text. Refused text
//     names its first character without a byte (a surrogate pair as its one
//     code point), and everything before it encodes.
#include "fuzzcheck.h"
#include "latin1.h"

#include <array>
#include <string>
#include <string_view>

using namespace nubora::data;

namespace {

// The character of each byte, decoded one byte at a time.
const std::array<char16_t, 256>& byteCharacters()
{
    static const std::array<char16_t, 256> table = [] {
        std::array<char16_t, 256> t{};
        for (int b = 0; b < 256; ++b) {
            const char c = char(b);
            const QString one = latin1::decode(std::string_view(&c, 1));
            NUBORA_FUZZ_CHECK(one.size() == 1, "a byte decodes to one character");
            t[size_t(b)] = one[0].unicode();
        }
        return t;
    }();
    return table;
}

// The byte of each character, or -1 for a character that no byte decodes to.
int byteOf(char16_t unit)
{
    static const std::array<short, 65536> bytes = [] {
        std::array<short, 65536> b;
        b.fill(-1);
        const auto& table = byteCharacters();
        for (int i = 0; i < 256; ++i) {
            NUBORA_FUZZ_CHECK(b[table[size_t(i)]] < 0, "no two bytes decode to one character");
            b[table[size_t(i)]] = short(i);
        }
        return b;
    }();
    return bytes[unit];
}

void checkBytes(std::string_view bytes)
{
    const auto& table = byteCharacters();
    const QString text = latin1::decode(bytes);
    NUBORA_FUZZ_CHECK(text.size() == qsizetype(bytes.size()), "one character a byte");
    for (size_t i = 0; i < bytes.size(); ++i)
        NUBORA_FUZZ_CHECK(text[qsizetype(i)].unicode() == table[static_cast<unsigned char>(bytes[i])],
                          "decoding whole is decoding byte by byte");
    std::string again;
    char32_t bad = 0;
    NUBORA_FUZZ_CHECK(latin1::encode(text, again, &bad), "decoded text encodes");
    NUBORA_FUZZ_CHECK(again == bytes, "and gives the same bytes back");
}

void checkText(const QString& text)
{
    qsizetype first = -1; // the first unit without a byte
    for (qsizetype i = 0; i < text.size() && first < 0; ++i)
        if (byteOf(text[i].unicode()) < 0)
            first = i;

    std::string bytes = "stale";
    char32_t bad = 0;
    const bool encoded = latin1::encode(text, bytes, &bad);
    NUBORA_FUZZ_CHECK(encoded == (first < 0), "text encodes exactly when every character has a byte");
    if (encoded) {
        NUBORA_FUZZ_CHECK(bytes.size() == size_t(text.size()), "one byte a character");
        NUBORA_FUZZ_CHECK(latin1::decode(bytes) == text, "the bytes decode back to the text");
        return;
    }
    const char16_t unit = text[first].unicode();
    char32_t expected = unit;
    if (QChar::isHighSurrogate(unit) && first + 1 < text.size() && text[first + 1].isLowSurrogate())
        expected = QChar::surrogateToUcs4(unit, text[first + 1].unicode());
    NUBORA_FUZZ_CHECK(bad == expected, "the refusal names the first character without a byte");
    std::string prefix;
    NUBORA_FUZZ_CHECK(latin1::encode(QStringView(text).first(first), prefix), "what comes before it encodes");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    checkBytes(std::string_view(reinterpret_cast<const char*>(data), size));
    QString text;
    for (std::size_t i = 0; i + 1 < size; i += 2)
        text += QChar(char16_t(data[i] | (data[i + 1] << 8)));
    checkText(text);
    return 0;
}
