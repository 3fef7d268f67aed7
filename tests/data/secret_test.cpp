// Passwords in memory of their own: where a Secret's bytes live, and the
// conversion that takes a password from its UTF-8 to the server's bytes
// without leaving that memory.
#include "latin1.h"
#include "secret.h"

#include <gtest/gtest.h>

#include <QString>

#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>

#ifdef _WIN32
#include <windows.h>
#endif

using nubora::data::Secret;
namespace latin1 = nubora::data::latin1;

namespace {

#ifdef _WIN32
// Windows: the pages of a Secret's bytes, which the process may read and
// write, end where an inaccessible guard page begins.
std::string guarding(const char* bytes)
{
    MEMORY_BASIC_INFORMATION own{};
    MEMORY_BASIC_INFORMATION after{};
    if (VirtualQuery(bytes, &own, sizeof own) == 0 ||
        VirtualQuery(static_cast<const char*>(own.BaseAddress) + own.RegionSize, &after, sizeof after) == 0)
        return "not queried";
    std::string flags = " ";
    if (own.State == MEM_COMMIT && own.Protect == PAGE_READWRITE)
        flags += "rw ";
    if (after.State == MEM_COMMIT && after.Protect == PAGE_NOACCESS)
        flags += "guard ";
    return flags;
}
#else
// The kernel's flags of the mapping that holds 'address' (/proc/self/smaps):
// "lo" locked in memory, "dd" left out of a core dump.
std::string mappingFlags(const void* address)
{
    const auto at = reinterpret_cast<std::uintptr_t>(address);
    std::ifstream smaps("/proc/self/smaps");
    std::string line;
    bool inside = false;
    while (std::getline(smaps, line)) {
        std::uintptr_t from = 0, to = 0;
        char dash = 0;
        std::istringstream range(line);
        if (range >> std::hex >> from >> dash >> to && dash == '-' && line.find(':') > line.find(' ')) {
            inside = from <= at && at < to;
            continue;
        }
        if (inside && line.rfind("VmFlags:", 0) == 0)
            return line.substr(8) + " ";
    }
    return {};
}
#endif

TEST(Secret, ItsBytesAreLockedAndLeftOutOfCoreDumps)
{
    const Secret secret(QStringLiteral("Contraseña 2026"));
    ASSERT_EQ(secret.view(), "Contrase\xc3\xb1"
                             "a 2026");
    EXPECT_EQ(secret.data()[secret.size()], '\0') << "a NUL ends it, for the C functions";
#ifdef _WIN32
    // (Windows writes no core file; nubora's crash filter keeps Windows
    // Error Reporting from writing a dump.)
    const std::string flags = guarding(secret.data());
    EXPECT_EQ(flags, " rw guard ") << "not between guard pages:" << flags;
    const std::string plain(64, 'x');
    EXPECT_EQ(guarding(plain.data()).find("guard"), std::string::npos);
#else
    const std::string flags = mappingFlags(secret.data());
#ifndef __SANITIZE_ADDRESS__ // AddressSanitizer makes mlock() do nothing
    EXPECT_NE(flags.find(" lo "), std::string::npos) << "not locked:" << flags;
#endif
    EXPECT_NE(flags.find(" dd "), std::string::npos) << "in a core dump:" << flags;

    // An ordinary allocation is neither: the flags tell the two apart.
    const std::string plain(64, 'x');
    EXPECT_EQ(mappingFlags(plain.data()).find(" dd "), std::string::npos);
#endif

    // Copies get memory of their own, of the same kind.
    // NOLINTNEXTLINE(performance-unnecessary-copy-initialization): the copy is what is tested
    const Secret copy = secret;
    EXPECT_NE(copy.data(), secret.data());
    EXPECT_TRUE(copy == secret);
#ifdef _WIN32
    EXPECT_EQ(guarding(copy.data()), " rw guard ");
#else
    EXPECT_NE(mappingFlags(copy.data()).find(" dd "), std::string::npos);
#endif
    Secret moved = Secret(copy);
    EXPECT_TRUE(moved == secret);
    EXPECT_FALSE(moved == Secret("Contraseña 2027"));
    EXPECT_FALSE(moved == Secret("Contraseña 202"));
    moved.truncate(8);
    EXPECT_EQ(moved.view(), "Contrase");
    EXPECT_EQ(moved.data()[8], '\0');

    EXPECT_TRUE(Secret().empty());
    EXPECT_STREQ(Secret().data(), "");
    EXPECT_TRUE(Secret(QString()) == Secret(""));
}

TEST(Secret, ToTheServersBytesAsTheTextOfAQStringGoes)
{
    // Every character that has a byte turns into the same byte from a
    // password's UTF-8 as from a QString; the others are refused by name.
    for (char32_t code = 1; code < 0x2200; ++code) {
        if (code >= 0xD800 && code < 0xE000)
            continue;
        const QString text = QString::fromUcs4(&code, 1) + QStringLiteral("ñ");
        const Secret utf8(text);
        std::string out(utf8.size(), '\0');
        char32_t bad = 0;
        const auto size = latin1::encodeUtf8(utf8.view(), out.data(), &bad);
        std::string expected;
        char32_t expectedBad = 0;
        if (latin1::encode(text, expected, &expectedBad)) {
            ASSERT_TRUE(size.has_value()) << "U+" << std::hex << unsigned(code);
            EXPECT_EQ(out.substr(0, *size), expected) << "U+" << std::hex << unsigned(code);
        } else {
            ASSERT_FALSE(size.has_value()) << "U+" << std::hex << unsigned(code);
            EXPECT_EQ(bad, expectedBad);
        }
    }
    char32_t bad = 0;
    char out[8];
    EXPECT_FALSE(latin1::encodeUtf8("\xF0\x9F\x94\x91", out, &bad).has_value());
    EXPECT_EQ(bad, U'\U0001F511');
    for (const char* broken : {"a\xC3", "\xFF", "\xC3(", "\xE2\x82"}) {
        EXPECT_FALSE(latin1::encodeUtf8(broken, out, &bad).has_value()) << broken;
        EXPECT_EQ(bad, U'\uFFFD');
    }
}

} // namespace
