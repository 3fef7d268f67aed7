// What the fuzz targets share: a check that ends the run when it fails, so
// that the fuzzer keeps the input that made it fail, and a reader that
// takes the parts of a structured input from its bytes.
#pragma once

#include <QString>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

// Ends the process (the fuzzer saves the input; the corpus replay fails).
#define NUBORA_FUZZ_CHECK(condition, what)                                                                             \
    do {                                                                                                               \
        if (!(condition)) {                                                                                            \
            std::fprintf(stderr, "fuzz check failed at %s:%d: %s (%s)\n", __FILE__, __LINE__, what, #condition);       \
            std::abort();                                                                                              \
        }                                                                                                              \
    } while (false)

namespace nubora::fuzz {

// The input's bytes, taken from the front; past the end every read gives
// zero or empty.
class Input {
public:
    Input(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}

    std::uint8_t byte() { return at_ < size_ ? data_[at_++] : 0; }

    // A length byte (up to 'most'), then that many bytes.
    std::string bytes(std::size_t most)
    {
        // The length byte is taken first: what is left is counted after it.
        const std::size_t wanted = byte() % (most + 1);
        const std::size_t length = std::min(wanted, size_ - at_);
        std::string out(reinterpret_cast<const char*>(data_ + at_), length);
        at_ += length;
        return out;
    }

    // A length byte (up to 'most'), then that many UTF-16 code units, lone
    // surrogates and all.
    QString text(qsizetype most)
    {
        const qsizetype length = byte() % (most + 1);
        QString out;
        for (qsizetype i = 0; i < length && at_ < size_; ++i) {
            const char16_t unit = char16_t(byte() | (byte() << 8));
            out += QChar(unit);
        }
        return out;
    }

    // What is left, whole.
    std::string rest()
    {
        std::string out(reinterpret_cast<const char*>(data_ + at_), size_ - at_);
        at_ = size_;
        return out;
    }

private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t at_ = 0;
};

} // namespace nubora::fuzz
