/*
 * Keeps each non-empty value in one sodium_malloc block owned by one Secret. The constructors and
 * ofSize obtain it through allocate, moves hand the pointer over, and the destructor frees it.
 * Empty input gets no block, so bytes_ may be null.
 */
#include "secret.h"

#include "error.h"

#include <QStringEncoder>

#include <sodium.h>

#include <cstring>
#include <new>
#include <utility>

namespace nubora::data {

// Expects an object that holds no block yet, since bytes_ is overwritten without being freed.
void Secret::allocate(std::size_t size)
{
    if (size == 0)
        return;
    // Repeated calls are fine: once libsodium is started it returns 1, and only a negative result
    // is a failure.
    if (sodium_init() < 0)
        throw Error(QStringLiteral("No se pudo iniciar la biblioteca de cifrado."));
    // One byte more for the NUL.
    void* memory = sodium_malloc(size + 1);
    if (!memory)
        throw std::bad_alloc();
    bytes_ = static_cast<char*>(memory);
    // sodium_malloc does not return zeroed memory; this supplies the closing NUL and the zeros
    // ofSize promises.
    std::memset(bytes_, 0, size + 1);
    size_ = size;
}

Secret::Secret(std::string_view bytes)
{
    allocate(bytes.size());
    if (size_)
        std::memcpy(bytes_, bytes.data(), bytes.size());
}

Secret::Secret(const char* utf8) : Secret(std::string_view(utf8 ? utf8 : "")) {}

Secret::Secret(const QString& text)
{
    if (text.isEmpty())
        return;
    // Straight from the string's characters into the guarded bytes.
    QStringEncoder utf8(QStringEncoder::Utf8);
    // An upper bound, as the UTF-8 length is known only after encoding. For "ñu" three bytes are
    // written and truncate cuts size_ to 3.
    allocate(std::size_t(utf8.requiredSpace(text.size())));
    char* end = utf8.appendToBuffer(bytes_, text);
    truncate(std::size_t(end - bytes_));
}

Secret Secret::ofSize(std::size_t size)
{
    Secret secret;
    secret.allocate(size);
    return secret;
}

Secret::~Secret()
{
    if (bytes_)
        sodium_free(bytes_); // wipes, unlocks and frees
}

Secret::Secret(const Secret& other) : Secret(other.view()) {}

Secret& Secret::operator=(const Secret& other)
{
    // The copy is complete before the old block is released, so a failed allocation leaves this
    // object as it was.
    if (this != &other)
        *this = Secret(other);
    return *this;
}

Secret::Secret(Secret&& other) noexcept
    : bytes_(std::exchange(other.bytes_, nullptr)), size_(std::exchange(other.size_, 0))
{
}

Secret& Secret::operator=(Secret&& other) noexcept
{
    if (this != &other) {
        if (bytes_)
            sodium_free(bytes_);
        bytes_ = std::exchange(other.bytes_, nullptr);
        size_ = std::exchange(other.size_, 0);
    }
    return *this;
}

void Secret::truncate(std::size_t size)
{
    if (size >= size_)
        return;
    // The first wiped byte becomes the new closing NUL. The block itself keeps its allocated
    // length.
    sodium_memzero(bytes_ + size, size_ - size);
    size_ = size;
}

bool Secret::operator==(const Secret& other) const
{
    if (size_ != other.size_)
        return false;
    return size_ == 0 || sodium_memcmp(bytes_, other.bytes_, size_) == 0;
}

QString Secret::toText() const { return QString::fromUtf8(data(), qsizetype(size_)); }

void wipe(QString& text)
{
    // data() of a QString that no other one shares gives its own
    // characters, without a copy.
    if (!text.isEmpty() && text.isDetached())
        sodium_memzero(text.data(), std::size_t(text.size()) * sizeof(QChar));
    text.clear();
}

void wipe(void* bytes, std::size_t size) { sodium_memzero(bytes, size); }

} // namespace nubora::data
