// Two workstations on one catalog, meeting only through the server: this
// process has its inventory window open, read before the other workstation
// saved; the other is a second nubora process that opens its own inventory
// window on the same database and saves a product through "Nuevo Producto"
// or "Editar Producto", as its user would.
//
// The other workstation's process is this binary again, running only the
// test OtherWorkstation.SavesAProduct, told what to do through the
// environment; it prints the boxes it is shown and whether its product
// window closed saved.
#include "catalog_fixture.h"

#include "ueproducto.h"
#include "unproducto.h"

#include <QPointer>
#include <QProcess>

#include <cstdio>

using nubora::ProductWindow;
using nubora::Tainventario;
using nubora::Teproducto;
using nubora::data::Dataset;
using nubora::test::parts;
using nubora::widgets::Box;
using nubora::widgets::BoxIcon;

namespace {

constexpr const char* kDatabase = "NUBORA_STATION_DATABASE"; // made by the first process, used as it is
constexpr const char* kButton = "NUBORA_STATION_BUTTON";     // Button1 "Nuevo Producto", Button3 "Editar Producto"
constexpr const char* kSearch = "NUBORA_STATION_SEARCH";     // typed into the search box
constexpr const char* kTyped = "NUBORA_STATION_TYPED";       // lines "DBEdit3=140": an edit and its new text
constexpr const char* kCompany = "NUBORA_STATION_COMPANY";   // the keys chosen in the lists
constexpr const char* kSupplier = "NUBORA_STATION_SUPPLIER";

void say(const QString& line)
{
    std::printf("STATION %s\n", line.toUtf8().constData());
    std::fflush(stdout);
}

// ---------------------------------------------------------------------------
// The other workstation's process

TEST(OtherWorkstation, SavesAProduct)
{
    const QByteArray database = qgetenv(kDatabase);
    if (database.isEmpty())
        GTEST_SKIP() << "run by the two-workstation tests only";
    using namespace nubora::test;
    nubora::widgets::BoxRecorder boxes;
    boxes.onBox([](const Box& box) { say("BOX " + box.text); });
    SignedInMain main({ServerAccess::fromEnvironment(), database.toStdString()}, &boxes);
    main.open();

    Tainventario* w = openInventory(*main);
    ASSERT_NE(w, nullptr);
    parts(w).Edit1->setText(QString::fromUtf8(qgetenv(kSearch)));
    QPointer<ProductWindow> product = press<ProductWindow>(*main, part<QPushButton>(w, qgetenv(kButton).constData()));
    ASSERT_TRUE(product);
    for (const QString& line : QString::fromUtf8(qgetenv(kTyped)).split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        retype(part<nubora::widgets::DataEdit>(product, line.left(eq).toLatin1().constData()), line.mid(eq + 1));
    }
    choose(parts(product.data()).caja, QString::fromUtf8(qgetenv(kCompany)));
    choose(parts(product.data()).prove, QString::fromUtf8(qgetenv(kSupplier)));
    QTest::mouseClick(parts(product.data()).Button1, Qt::LeftButton);
    settle();
    if (product.isNull())
        say("SAVED");
}

// ---------------------------------------------------------------------------
// This workstation

class WorkstationsTest : public nubora::test::CatalogTest {
protected:
    struct Work {
        const char* button;
        const char* search;
        std::vector<std::pair<const char*, QString>> typed;
        const char* company;
        const char* supplier;
    };

    // Runs the other workstation to its end: the lines it said.
    std::vector<std::string> otherWorkstation(const Work& work)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(kDatabase, QString::fromStdString(nubora::test::TestDatabase::instance().name()));
        env.insert(kButton, work.button);
        env.insert(kSearch, QString::fromUtf8(work.search));
        QString typed;
        for (const auto& [edit, text] : work.typed)
            typed += QString::fromLatin1(edit) + QLatin1Char('=') + text + QLatin1Char('\n');
        env.insert(kTyped, typed);
        env.insert(kCompany, work.company);
        env.insert(kSupplier, work.supplier);
        QProcess station;
        station.setProcessEnvironment(env);
        station.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        station.start(QCoreApplication::applicationFilePath(), {"--gtest_filter=OtherWorkstation.SavesAProduct"});
        EXPECT_TRUE(station.waitForFinished(60000));
        const QString output = QString::fromUtf8(station.readAllStandardOutput());
        EXPECT_EQ(station.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(station.exitCode(), 0) << output.toStdString();
        std::vector<std::string> said;
        for (const QString& line : output.split(QLatin1Char('\n')))
            if (line.startsWith(QLatin1String("STATION ")))
                said.push_back(line.mid(8).toStdString());
        return said;
    }

    Teproducto* openEdit(Tainventario* w) { return nubora::test::press<Teproducto>(*main, parts(w).Button3); }

    // Chooses the company and supplier in an edit window and presses "Aceptar".
    void accept(Teproducto* e, const char* company, const char* supplier)
    {
        nubora::test::choose(parts(e).caja, company);
        nubora::test::choose(parts(e).prove, supplier);
        QTest::mouseClick(parts(e).Button1, Qt::LeftButton);
        settle();
    }

    std::string company(const Tainventario* w) const { return joined(parts(w).DBGrid2); }
    std::string supplier(const Tainventario* w) const { return joined(parts(w).DBGrid3); }
    static std::string joined(const nubora::widgets::DataGrid* grid)
    {
        std::string text;
        for (const std::string& row : column(grid))
            text += (text.empty() ? "" : ", ") + row;
        return text;
    }
};

const std::vector<std::string> kSaved{"SAVED"};

// The inventory window read product 2 before the other workstation gave it
// a new price, company and supplier. Its edit window shows what is stored,
// its side grids follow, and the company chosen, the one first read, is
// saved, not taken for no change.
TEST_F(WorkstationsTest, AnEditShowsTheStoredProductAndSavesTheCompanyChosen)
{
    Tainventario* w = openInventory();
    ASSERT_NE(w, nullptr);
    ASSERT_EQ(otherWorkstation({"Button3", "grano", {{"DBEdit3", "140"}}, "EMP01", "PRV01"}), kSaved);
    ASSERT_EQ(product("id = 2"), "CAF-2|Café en grano 1 kg|140.00|5.000|EMP01|PRV01");

    parts(w).Edit1->setText("grano");
    QPointer<Teproducto> e = openEdit(w);
    ASSERT_TRUE(e);
    EXPECT_EQ(parts(w).t1->state(), Dataset::State::Edit);
    EXPECT_EQ(parts(e).DBEdit3->text(), "140.00");
    EXPECT_EQ(company(w), "Abarrotes La Peña");
    EXPECT_EQ(supplier(w), "Café de Altura");

    accept(e, "EMP02", "PRV02");
    EXPECT_TRUE(e.isNull());
    EXPECT_EQ(product("id = 2"), "CAF-2|Café en grano 1 kg|140.00|5.000|EMP02|PRV02");
    EXPECT_EQ(company(w), "Comercial del Norte");
    EXPECT_EQ(supplier(w), "Lácteos del Valle");
    EXPECT_EQ(boxes.boxes(), std::vector<Box>{});
}

// A product the other workstation added after this window read its
// products: the search finds it, the side grids show its company and
// supplier, and "Editar Producto" edits it instead of adding it again.
TEST_F(WorkstationsTest, AProductAddedElsewhereIsEditedNotAddedAgain)
{
    Tainventario* w = openInventory();
    ASSERT_NE(w, nullptr);
    ASSERT_EQ(otherWorkstation({"Button1",
                                "",
                                {{"DBEdit1", "TE-1"}, {"DBEdit2", "Té negro"}, {"DBEdit3", "25"}, {"DBEdit4", "6"}},
                                "EMP02",
                                "PRV01"}),
              kSaved);
    ASSERT_EQ(scalar("SELECT id FROM productos WHERE cve_prod = 'TE-1'"), "8");

    parts(w).Edit1->setText("negro");
    ASSERT_EQ(descriptions(w), std::vector<std::string>{"Té negro"});
    EXPECT_EQ(parts(w).t1->recordCount(), 1);
    EXPECT_EQ(parts(w).t1->fieldByName("id").asInteger(), 8);
    EXPECT_EQ(company(w), "Comercial del Norte");
    EXPECT_EQ(supplier(w), "Café de Altura");

    QPointer<Teproducto> e = openEdit(w);
    ASSERT_TRUE(e);
    EXPECT_EQ(parts(w).t1->state(), Dataset::State::Edit);
    EXPECT_EQ(parts(e).DBEdit1->text(), "TE-1");
    nubora::test::retype(parts(e).DBEdit4, "5");
    accept(e, "EMP02", "PRV01");
    EXPECT_TRUE(e.isNull());
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM productos"), "8");
    EXPECT_EQ(product("id = 8"), "TE-1|Té negro|25.00|5.000|EMP02|PRV01");
    EXPECT_EQ(boxes.boxes(), std::vector<Box>{});
}

// Both workstations edit one product: this one's edit window is open, with
// a new price typed, when the other saves. Another column: both changes are
// kept; the same column: the later save wins.
TEST_F(WorkstationsTest, TwoEditsOfOneProductKeepBothColumnsOrTheLaterSave)
{
    struct Case {
        const char* search;
        const char* id;
        std::pair<const char*, QString> elsewhere; // what the other workstation types
        const char* stored;                        // the row once the other saved
        const char* saved;                         // the row once this one saved
    };
    const Case cases[] = {
        {"molido",
         "1",
         {"DBEdit4", "11"},
         "CAF-1|Café molido 250 g|62.50|11.000|EMP01|PRV01",
         "CAF-1|Café molido 250 g|70.00|11.000|EMP01|PRV01"},
        {"grano",
         "2",
         {"DBEdit3", "80"},
         "CAF-2|Café en grano 1 kg|80.00|5.000|EMP02|PRV02",
         "CAF-2|Café en grano 1 kg|70.00|5.000|EMP02|PRV02"},
    };
    Tainventario* w = openInventory();
    ASSERT_NE(w, nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.search);
        const std::string company = c.id == std::string("1") ? "EMP01" : "EMP02";
        const std::string supplier = c.id == std::string("1") ? "PRV01" : "PRV02";
        parts(w).Edit1->setText(c.search);
        QPointer<Teproducto> e = openEdit(w);
        ASSERT_TRUE(e);
        nubora::test::retype(parts(e).DBEdit3, "70");

        ASSERT_EQ(otherWorkstation({"Button3", c.search, {c.elsewhere}, company.c_str(), supplier.c_str()}), kSaved);
        EXPECT_EQ(product(std::string("id = ") + c.id), c.stored);

        accept(e, company.c_str(), supplier.c_str());
        EXPECT_TRUE(e.isNull());
        EXPECT_EQ(product(std::string("id = ") + c.id), c.saved);
    }
    EXPECT_EQ(boxes.boxes(), std::vector<Box>{});
}

// The product goes while its edit window is open (nubora deletes no
// products: another tool, through a session of its own). "Aceptar" says so
// and the edit stays, in the window and in t1.
TEST_F(WorkstationsTest, AProductDeletedUnderAnOpenEditFailsToSaveAndTheEditStays)
{
    Tainventario* w = openInventory();
    ASSERT_NE(w, nullptr);
    parts(w).Edit1->setText("Galletas");
    QPointer<Teproducto> e = openEdit(w);
    ASSERT_TRUE(e);
    nubora::test::retype(parts(e).DBEdit3, "21");
    sql.exec("DELETE FROM productos WHERE id = 5");

    accept(e, "EMP01", "PRV02");
    EXPECT_EQ(boxes.boxes(), (std::vector<Box>{{"Error while posting updates", "nubora", BoxIcon::Error}}));
    ASSERT_TRUE(e);
    EXPECT_EQ(parts(w).t1->state(), Dataset::State::Edit);
    // The typed price stays, in cents in its edit.
    EXPECT_EQ(parts(e).DBEdit3->text(), "21.00");
    EXPECT_EQ(parts(w).t1->fieldByName("precio").asFloat(), 21.0);
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM productos"), "6");

    QTest::mouseClick(parts(e).Button2, Qt::LeftButton);
    settle();
    EXPECT_TRUE(e.isNull());
    EXPECT_EQ(parts(w).t1->state(), Dataset::State::Browse);
}

} // namespace
