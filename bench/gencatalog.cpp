// gencatalog N [SEED]: writes SQL for a catalog of N products to stdout, first
// the companies and suppliers the products name, then the products, each
// statement ended by ";\n". Load it into an empty nubora schema:
//     gencatalog 100000 | mariadb --default-character-set=utf8mb4 nubora
#include "catalog_gen.h"

#include <charconv>
#include <cstdio>
#include <exception>
#include <string>
#include <string_view>
#include <system_error>

namespace {

constexpr unsigned long long kMaxProducts = 10'000'000;

int usage()
{
    std::fputs("usage: gencatalog N [SEED]\n"
               "  writes SQL for N products (a whole number from 1 to 10000000), with the\n"
               "  companies and suppliers they name, for an empty nubora database;\n"
               "  SEED (a whole number from 0 to 4294967295, default 1) chooses the products.\n"
               "  example: gencatalog 100000 | mariadb --default-character-set=utf8mb4 nubora\n",
               stderr);
    return 2;
}

// A whole number of decimal digits only (no sign, no spaces), at most 'max'.
bool parseWhole(std::string_view text, unsigned long long max, unsigned long long& value)
{
    if (text.empty())
        return false;
    for (const char c : text) {
        if (c < '0' || c > '9')
            return false;
    }
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return error == std::errc() && end == text.data() + text.size() && value <= max;
}

bool write(std::string_view text) { return std::fwrite(text.data(), 1, text.size(), stdout) == text.size(); }

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2 || argc > 3)
        return usage();
    unsigned long long products = 0;
    unsigned long long seed = 1;
    if (!parseWhole(argv[1], kMaxProducts, products) || products == 0)
        return usage();
    if (argc == 3 && !parseWhole(argv[2], 0xFFFFFFFFULL, seed))
        return usage();

    try {
        bool ok = true;
        for (const std::string& statement : nubora::bench::catalogReferencesSql()) {
            ok = ok && write(statement) && write(";\n");
        }
        nubora::bench::forEachCatalogInsert(
            static_cast<int>(products), static_cast<unsigned>(seed), 1000,
            [&ok](const std::string& statement) { ok = ok && write(statement) && write(";\n"); });
        if (!ok || std::fflush(stdout) != 0) {
            std::fputs("gencatalog: could not write to standard output\n", stderr);
            return 1;
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "gencatalog: %s\n", e.what());
        return 1;
    }
    return 0;
}
