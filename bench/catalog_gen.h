// A catalog of products for benchmarks: deterministic INSERT statements for
// productos, plus the companies and suppliers the products name.
//
// Load the references first, then the products, into an empty nubora schema.
// Every statement is UTF-8 text without a trailing semicolon, for a connection
// with the utf8mb4 character set (every character fits in latin1). All text is
// made here from fixed word lists and never holds a quote or a backslash.
//
// Products: cve_prod is "G" and an eight-digit number counting from 1, the
// same for every seed; the seed chooses the descriptions, prices, stock,
// companies and suppliers. A description is a product, a kind, sometimes a
// brand and a size ("Café molido La Cañada 500 g"), at most 60 characters; a
// few thousand descriptions exist, so a search by part of one finds many rows.
// precio has two decimals, cantidad is a whole number (about 6% are 0),
// cve_empresa is one of the demo business's company keys and cve_prov one of
// its supplier keys (about 3% are NULL).
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace nubora::bench {

// The company keys (cve_empresa) and supplier keys (cve_prov) the products name,
// the same keys as the companies and suppliers of data/demo.sql.
std::vector<std::string> catalogCompanyKeys();
std::vector<std::string> catalogSupplierKeys();

// Two statements: one INSERT INTO empresas and one INSERT INTO proveedores,
// with a row for each key above (names as in data/demo.sql). Run them once on
// an empty schema, before the products.
std::vector<std::string> catalogReferencesSql();

// INSERT INTO productos (cve_prod, descripcion, precio, cantidad, cve_empresa,
// cve_prov) VALUES (...),(...) statements for `products` products, at most
// `rowsPerStatement` rows each. The same arguments always give the same text,
// and the rows depend only on `products` and `seed`, not on how they are grouped.
// Zero products give no statements; a negative count or a rowsPerStatement
// below 1 throws std::invalid_argument.
std::vector<std::string> catalogInserts(int products, unsigned seed = 1, int rowsPerStatement = 1000);

// The statements of catalogInserts, handed to `emit` one at a time instead of
// being kept, for catalogs too large to hold in memory.
void forEachCatalogInsert(int products, unsigned seed, int rowsPerStatement,
                          const std::function<void(const std::string&)>& emit);

} // namespace nubora::bench
