// The benchmark catalog loads into an empty schema as generated, names the
// companies and suppliers of the demo business, and the same seed always gives
// the same catalog.
#include "catalog_gen.h"
#include "testdb.h"

#include <gtest/gtest.h>

using nubora::test::Row;
using nubora::test::SqlConnection;
using nubora::test::TestDatabase;

namespace {

class CatalogGenerator : public ::testing::Test {
protected:
    SqlConnection sql = TestDatabase::instance().connect("utf8mb4");

    void SetUp() override
    {
        for (const char* table :
             {"users", "log", "reboot", "empresas", "paises", "clientes", "proveedores", "bancos", "productos"}) {
            sql.exec(std::string("TRUNCATE TABLE ") + table);
        }
    }
    std::string count(const std::string& query) { return *sql.scalar(query); }
};

TEST_F(CatalogGenerator, LoadsIntoAnEmptySchemaWithEveryReferenceResolved)
{
    for (const auto& statement : nubora::bench::catalogReferencesSql())
        sql.exec(statement);
    // An odd count across statements of 1000 rows: the last statement is partial.
    for (const auto& statement : nubora::bench::catalogInserts(2501, 7)) {
        sql.exec(statement);
        ASSERT_EQ(sql.warningCount(), 0u);
    }
    EXPECT_EQ(count("SELECT COUNT(*) FROM productos"), "2501");
    EXPECT_EQ(count("SELECT COUNT(DISTINCT cve_prod) FROM productos"), "2501");
    EXPECT_EQ(count("SELECT COUNT(*) FROM productos p LEFT JOIN empresas e USING (cve_empresa) "
                    "WHERE e.id IS NULL"),
              "0");
    EXPECT_EQ(count("SELECT COUNT(*) FROM productos p LEFT JOIN proveedores v USING (cve_prov) "
                    "WHERE p.cve_prov IS NOT NULL AND v.id IS NULL"),
              "0");
    // Searches by part of a description find many rows, as in a real catalog.
    EXPECT_GT(std::stoi(count("SELECT COUNT(*) FROM productos WHERE descripcion LIKE '%Caf%'")), 10);
}

TEST_F(CatalogGenerator, NamesTheCompaniesAndSuppliersOfTheDemoBusiness)
{
    const std::string companies = "SELECT cve_empresa, nombre, pais, direccion, rfc FROM empresas ORDER BY 1";
    const std::string suppliers = "SELECT cve_prov, nombre, direccion, rfc, detalle FROM proveedores ORDER BY 1";
    TestDatabase::instance().load("data/demo.sql");
    const std::vector<Row> demoCompanies = sql.rows(companies);
    const std::vector<Row> demoSuppliers = sql.rows(suppliers);

    SetUp();
    for (const auto& statement : nubora::bench::catalogReferencesSql())
        sql.exec(statement);
    EXPECT_EQ(sql.rows(companies), demoCompanies);
    EXPECT_EQ(sql.rows(suppliers), demoSuppliers);
}

TEST(CatalogStatements, AreTheSameForTheSameSeed)
{
    EXPECT_EQ(nubora::bench::catalogInserts(300, 3, 100), nubora::bench::catalogInserts(300, 3, 100));
    EXPECT_NE(nubora::bench::catalogInserts(300, 3, 100), nubora::bench::catalogInserts(300, 4, 100));
    EXPECT_EQ(nubora::bench::catalogInserts(300, 3, 100).size(), 3u);
    EXPECT_TRUE(nubora::bench::catalogInserts(0).empty());
}

} // namespace
