// A password in memory of its own.
//
// The bytes live in libsodium's guarded allocation (sodium_malloc): pages
// of their own, locked into RAM so that they are never swapped out, marked
// to be left out of a core dump, fenced by inaccessible guard pages, and
// wiped when freed. Every password nubora keeps is one: the workstation's
// MySQL password (the chosen server profile, the connection) and the
// passwords users type (sign-in, user administration, the server window).
//
// The bytes are the password's UTF-8 text, followed by a NUL that size()
// does not count, so that data() goes to a C function as it is. A Secret
// is never printed, logged or put into a message.
//
// What this cannot reach: a password typed into a QLineEdit is a QString
// first (the edit's text, its undo steps, the key events that typed it),
// and a password kept as typed in users.password or hosts.sfl is read as a
// QString; those copies are Qt's, in ordinary memory. Converting from a
// QString reads it in place, without a copy of its own; wipe() clears a
// QString that nothing else shares.
#pragma once

#include <QString>

#include <cstddef>
#include <string_view>

namespace nubora::data {

class Secret final {
public:
    Secret() noexcept = default;
    Secret(const QString& text); // its UTF-8
    Secret(const char* utf8);    // NUL-terminated UTF-8
    explicit Secret(std::string_view bytes);
    ~Secret();
    Secret(const Secret& other);
    Secret& operator=(const Secret& other);
    Secret(Secret&& other) noexcept;
    Secret& operator=(Secret&& other) noexcept;

    // 'size' bytes of zero, to be written through buffer().
    static Secret ofSize(std::size_t size);

    const char* data() const { return bytes_ ? bytes_ : ""; }
    char* buffer() { return bytes_; } // to write into; nullptr when empty
    std::size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    std::string_view view() const { return {data(), size_}; }
    const unsigned char* bytes() const { return reinterpret_cast<const unsigned char*>(data()); }

    // The first 'size' bytes, the rest wiped.
    void truncate(std::size_t size);

    // Same bytes; the time taken does not depend on where they differ.
    bool operator==(const Secret& other) const;

    // A QString of the text, in ordinary memory: only for what needs one.
    QString toText() const;

private:
    void allocate(std::size_t size);
    char* bytes_ = nullptr;
    std::size_t size_ = 0;
};

// Zeroes the characters of 'text' when no other QString shares them, then
// empties it.
void wipe(QString& text);
// Zeroes 'size' bytes in a way the compiler does not leave out.
void wipe(void* bytes, std::size_t size);

} // namespace nubora::data
