// The demo business of data/demo.sql loads into the schema and holds together:
// every key it stores names a row that exists, and its accents arrive intact.
#include "testdb.h"

#include <gtest/gtest.h>

using nubora::test::SqlConnection;
using nubora::test::TestDatabase;

namespace {

// Loads the demo data once for the whole suite and then checks it with SELECT statements alone, so
// the tests can share the rows and run in any order. Each rule is put as a count, read back as
// text.
class DemoData : public ::testing::Test {
protected:
    static void SetUpTestSuite() { TestDatabase::instance().load("data/demo.sql"); }
    SqlConnection sql = TestDatabase::instance().connect();

    // Dereferences the result unchecked, so the query must yield a value; COUNT does, even over no
    // rows.
    std::string count(const std::string& query) { return *sql.scalar(query); }
};

TEST_F(DemoData, HasAnAccountOfEachGroup)
{
    for (const char* group : {"Admin", "Vendedor", "Contador"}) {
        EXPECT_NE(count(std::string("SELECT COUNT(*) FROM users WHERE BINARY grupo = '") + group + "'"), "0") << group;
    }
    EXPECT_EQ(count("SELECT COUNT(*) FROM users WHERE BINARY usuario IN ('admin', 'caja1', 'contador')"), "3");
}

TEST_F(DemoData, EveryStoredKeyNamesAnExistingRow)
{
    struct Reference {
        const char* what;
        const char* orphans;
    };
    // A LEFT JOIN leaves the right side NULL where no row matches, so each query counts rows whose
    // key leads nowhere. A product may have no supplier, hence NULL and '' are let through there
    // alone.
    const Reference references[] = {
        {"product company", "SELECT COUNT(*) FROM productos p LEFT JOIN empresas e "
                            "ON BINARY e.cve_empresa = p.cve_empresa WHERE e.id IS NULL"},
        {"product supplier", "SELECT COUNT(*) FROM productos p LEFT JOIN proveedores v "
                             "ON BINARY v.cve_prov = p.cve_prov WHERE p.cve_prov IS NOT NULL "
                             "AND p.cve_prov <> '' AND v.id IS NULL"},
        {"customer company", "SELECT COUNT(*) FROM clientes c LEFT JOIN empresas e "
                             "ON BINARY e.cve_empresa = c.cve_empresa WHERE e.id IS NULL"},
        {"customer country", "SELECT COUNT(*) FROM clientes c LEFT JOIN paises p "
                             "ON BINARY p.nombre = c.pais WHERE p.nombre IS NULL"},
    };
    for (const auto& r : references)
        EXPECT_EQ(count(r.orphans), "0") << r.what;
    // Three products with keys A, A and B would give 3 - 2 = 1.
    EXPECT_EQ(count("SELECT COUNT(*) - COUNT(DISTINCT BINARY cve_prod) FROM productos"), "0") << "product keys repeat";
}

TEST_F(DemoData, IsLargeEnoughToSearchAndKeepsItsAccents)
{
    EXPECT_GE(std::stoi(count("SELECT COUNT(*) FROM productos")), 200);
    EXPECT_GE(std::stoi(count("SELECT COUNT(*) FROM clientes")), 10);
    EXPECT_GE(std::stoi(count("SELECT COUNT(*) FROM bancos")), 2);
    // Read over latin1, as a workstation does, and compared as UTF-8.
    for (const char* country : {"México", "Perú", "España", "Panamá"}) {
        // The é of México is two bytes in UTF-8 and one in latin1, so the name is converted before
        // the byte comparison.
        const std::string latin1 = nubora::test::toLatin1(country);
        EXPECT_EQ(count("SELECT COUNT(*) FROM paises WHERE BINARY nombre = " + sql.quote(latin1)), "1") << country;
    }
    // Byte for byte: under the tables' collation "n" would match "ñ" as well.
    EXPECT_NE(count("SELECT COUNT(*) FROM productos WHERE BINARY descripcion LIKE " +
                    sql.quote(nubora::test::toLatin1("%ñ%"))),
              "0");
}

} // namespace
