// The new-product and product edit windows against the real server: they
// edit their inventory window's product row in place. A save with the keys
// chosen, each refusal with its box and focus, "Cancelar", the change left
// pending and what completes it, and the windows' looks and tab orders.
#include "catalog_fixture.h"
#include "dataedit.h"
#include "lookuplist.h"
#include "ueproducto.h"
#include "unproducto.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QPointer>

using nubora::Tainventario;
using nubora::Teproducto;
using nubora::Tnproducto;
using nubora::data::Dataset;
using nubora::test::parts;
using nubora::widgets::Box;
using nubora::widgets::BoxIcon;
using nubora::widgets::LookupList;

namespace {

class ProductTest : public nubora::test::CatalogTest {
protected:
    Tnproducto* openNew(Tainventario* w) { return nubora::test::press<Tnproducto>(*main, parts(w).Button1); }
    Teproducto* openEdit(Tainventario* w) { return nubora::test::press<Teproducto>(*main, parts(w).Button3); }

    static void retype(QLineEdit* edit, const QString& text) { nubora::test::retype(edit, text); }
    static void choose(LookupList* list, const QString& key) { nubora::test::choose(list, key); }
    static void select(Tainventario* w, int row) { nubora::test::selectResult(w, row); }

    static QString focusName()
    {
        QWidget* w = QApplication::focusWidget();
        return w ? w->objectName() : QStringLiteral("(none)");
    }

    std::string count() { return scalar("SELECT COUNT(*) FROM productos"); }
};

const Box kNoKey{"Debe de Tener una clave este producto", "Clave del producto no Valido!", BoxIcon::Warning};
const Box kNoCompany{"Los Productos deben Pertenecer a Una Empresa, Verifique!", "Empresa no Valida!",
                     BoxIcon::Warning};
const Box kNoSupplier{"Los Productos deben Pertenecer a un Proveedor, Verifique!", "Proveedor no Valido!",
                      BoxIcon::Warning};

TEST_F(ProductTest, ANewProductIsSavedWithTheKeysChosenAndAnIdFromTheServer)
{
    Tainventario* w = openInventory();
    ASSERT_NE(w, nullptr);
    parts(w).Edit1->setText("caf");
    QPointer<Tnproducto> n = openNew(w);
    ASSERT_TRUE(n);
    EXPECT_EQ(parts(w).t1->state(), Dataset::State::Insert);
    EXPECT_EQ(focusName(), "DBEdit1");

    // Typed field by field with Tab, the lists chosen with the arrow keys.
    QTest::keyClicks(parts(n).DBEdit1, "OLL-1");
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    retype(parts(n).DBEdit2, QStringLiteral("Café de olla 500 g"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QTest::keyClicks(QApplication::focusWidget(), "21.5");
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QTest::keyClicks(QApplication::focusWidget(), "40");
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    ASSERT_EQ(focusName(), "caja");
    choose(parts(n).caja, "EMP02");
    choose(parts(n).prove, "PRV01");
    QTest::mouseClick(parts(n).Button1, Qt::LeftButton);
    settle();

    EXPECT_EQ(boxes.boxes(), std::vector<Box>{});
    EXPECT_TRUE(n.isNull());
    EXPECT_EQ(product("cve_prod = 'OLL-1'"), "OLL-1|Café de olla 500 g|21.50|40.000|EMP02|PRV01");
    EXPECT_EQ(scalar("SELECT id FROM productos WHERE cve_prod = 'OLL-1'"), "8");
    EXPECT_EQ(parts(w).t1->state(), Dataset::State::Browse);
    // The result is not searched again: the new product is not listed yet,
    // and t1 stays on the selected result's product.
    EXPECT_EQ(descriptions(w), (std::vector<std::string>{"Café molido 250 g", "Café en grano 1 kg"}));
    EXPECT_EQ(parts(w).t1->fieldByName("id").asInteger(), 1);
    parts(w).Edit1->setText("cafe");
    EXPECT_EQ(descriptions(w).size(), 3u);

    // Before any search t1 holds every product and stands on the saved one,
    // so the side grids show the keys chosen.
    Tainventario* fresh = openInventory();
    ASSERT_NE(fresh, nullptr);
    n = openNew(fresh);
    ASSERT_TRUE(n);
    retype(parts(n).DBEdit1, "SAL-1");
    retype(parts(n).DBEdit2, "Sal de mar");
    retype(parts(n).DBEdit3, "9");
    retype(parts(n).DBEdit4, "2");
    choose(parts(n).caja, "EMP02");
    choose(parts(n).prove, "PRV02");
    QTest::mouseClick(parts(n).Button1, Qt::LeftButton);
    settle();
    EXPECT_EQ(product("cve_prod = 'SAL-1'"), "SAL-1|Sal de mar|9.00|2.000|EMP02|PRV02");
    EXPECT_EQ(parts(fresh).t1->fieldByName("cve_prod").asString(), "SAL-1");
    EXPECT_EQ(column(parts(fresh).DBGrid2), std::vector<std::string>{"Comercial del Norte"});
    EXPECT_EQ(column(parts(fresh).DBGrid3), std::vector<std::string>{"Lácteos del Valle"});
    EXPECT_EQ(boxes.boxes(), std::vector<Box>{});
}

// Hostile input in the product search and in both product windows. The
// search takes any text as text: metacharacters and a very long text
// match as themselves; a NUL or a character latin1 lacks is refused by an
// error box, and the window stays. The windows store what is typed, cut to
// each width, amounts as their columns keep them, and refuse a NUL or such
// a character with the field's name, writing nothing.
TEST_F(ProductTest, HostileInputIsMatchedOrStoredAsTypedOrRefusedByName)
{
    Tainventario* w = openInventory();
    ASSERT_NE(w, nullptr);
    struct Search {
        QString text;
        std::vector<std::string> found;
        QString refusal;
    };
    const Search searches[] = {
        {QStringLiteral("O'Hara"), {"Galletas O'Hara"}, {}},
        {QStringLiteral("C:\\bod"), {"Ruta C:\\bodega"}, {}},
        {QStringLiteral("'; DROP TABLE productos; --"), {}, {}},
        {QString(5000, u'x'), {}, {}},
        {QStringLiteral("caf") + QChar(u'\0'),
         {},
         QStringLiteral("q3: El texto lleva el carácter nulo (U+0000), que la base de datos no puede recibir")},
        {QStringLiteral("Кофе"),
         {},
         QStringLiteral("q3: El texto lleva el carácter 'К' (U+041A), que la base de datos no puede recibir (solo "
                        "texto Latin-1)")},
    };
    for (const Search& c : searches) {
        SCOPED_TRACE(c.text.left(30).toStdString());
        boxes.clear();
        parts(w).Edit1->setText(c.text);
        settle();
        EXPECT_EQ(descriptions(w), c.found);
        if (c.refusal.isEmpty()) {
            EXPECT_EQ(boxes.boxes(), std::vector<Box>{});
        } else {
            ASSERT_EQ(boxes.boxes().size(), 1u);
            EXPECT_EQ(boxes.boxes()[0].text, c.refusal);
        }
    }
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM productos"), "7");

    const QString hostile = QStringLiteral("O'B\\'; -- \"`%_\tñ€") + QString(100, u'z');
    // Pasted over the whole description: the one way to type a NUL or a tab.
    const auto pasteDescription = [](nubora::ProductWindow* p, const QString& text) {
        QGuiApplication::clipboard()->setText(text);
        parts(p).DBEdit2->setFocus();
        parts(p).DBEdit2->selectAll();
        QTest::keyClick(parts(p).DBEdit2, Qt::Key_V, Qt::ControlModifier);
    };
    parts(w).Edit1->setText(QStringLiteral("Café molido"));
    for (const bool editing : {false, true}) {
        SCOPED_TRACE(editing ? "Teproducto" : "Tnproducto");
        // Refused: nothing is written and the window stays for another try.
        for (const QString& bad : {QStringLiteral("Ana") + QChar(u'\0'), QStringLiteral("Ана")}) {
            QPointer<nubora::ProductWindow> p = editing ? static_cast<nubora::ProductWindow*>(openEdit(w)) : openNew(w);
            ASSERT_TRUE(p);
            retype(parts(p).DBEdit1, "HOS-1");
            pasteDescription(p, bad);
            choose(parts(p).caja, "EMP01");
            choose(parts(p).prove, "PRV02");
            boxes.clear();
            QTest::mouseClick(parts(p).Button1, Qt::LeftButton);
            settle();
            ASSERT_FALSE(boxes.boxes().empty());
            EXPECT_TRUE(boxes.boxes().back().text.startsWith("El campo 'descripcion' no admite el carácter"))
                << boxes.boxes().back().text.toStdString();
            ASSERT_TRUE(p);
            EXPECT_EQ(
                scalar("SELECT COUNT(*) FROM productos WHERE cve_prod = 'HOS-1' OR id = 1 AND cve_prod <> 'CAF-1'"),
                editing ? "1" : "0");
            QTest::mouseClick(parts(p).Button2, Qt::LeftButton);
            settle();
        }

        QPointer<nubora::ProductWindow> p = editing ? static_cast<nubora::ProductWindow*>(openEdit(w)) : openNew(w);
        ASSERT_TRUE(p);
        retype(parts(p).DBEdit1, editing ? "HOS-2" : "HOS-1");
        pasteDescription(p, hostile);
        retype(parts(p).DBEdit3, "62.505");
        retype(parts(p).DBEdit4, "1.23456");
        choose(parts(p).caja, "EMP01");
        choose(parts(p).prove, "PRV02");
        boxes.clear();
        QTest::mouseClick(parts(p).Button1, Qt::LeftButton);
        settle();
        EXPECT_EQ(boxes.boxes(), std::vector<Box>{});
        EXPECT_TRUE(p.isNull());
        const std::string key = editing ? "HOS-2" : "HOS-1";
        EXPECT_EQ(product("cve_prod = '" + key + "'"),
                  key + "|" + hostile.left(60).toStdString() + "|62.51|1.235|EMP01|PRV02");
        // The product edited, refreshed, holds what is stored: rounded by
        // nubora's DECIMAL columns, as typed in a shop's DOUBLE ones.
        if (editing) {
            const std::string kept = "FROM productos WHERE cve_prod = '" + key + "'";
            EXPECT_EQ(parts(w).t1->fieldByName("precio").asString().toStdString(), scalar("SELECT precio " + kept));
            EXPECT_EQ(parts(w).t1->fieldByName("cantidad").asString().toStdString(), scalar("SELECT cantidad " + kept));
            EXPECT_EQ(scalar("SELECT CONCAT(precio, '|', cantidad) " + kept),
                      nubora::test::shapeHasUserKeys() ? "62.51|1.235" : "62.505|1.23456");
        }
    }
}

TEST_F(ProductTest, AnEditIsSavedWithTheKeysChosenAgain)
{
    Tainventario* w = openInventory();
    ASSERT_NE(w, nullptr);
    parts(w).Edit1->setText("grano");
    QPointer<Teproducto> e = openEdit(w);
    ASSERT_TRUE(e);
    EXPECT_EQ(parts(w).t1->state(), Dataset::State::Edit);
    EXPECT_EQ(parts(e).DBEdit1->text(), "CAF-2");
    EXPECT_EQ(parts(e).DBEdit2->text(), "Café en grano 1 kg");
    EXPECT_EQ(parts(e).DBEdit3->text(), "134.50");
    // The product's company and supplier are not shown: both are chosen again.
    EXPECT_EQ(parts(e).caja->text(), "");
    EXPECT_EQ(parts(e).prove->text(), "");

    retype(parts(e).DBEdit3, "140");
    QTest::mouseClick(parts(e).Button1, Qt::LeftButton);
    EXPECT_EQ(boxes.boxes(), std::vector<Box>{kNoCompany});
    EXPECT_EQ(focusName(), "caja");
    choose(parts(e).caja, "EMP01");
    choose(parts(e).prove, "PRV01");
    boxes.clear();
    QTest::mouseClick(parts(e).Button1, Qt::LeftButton);
    settle();

    EXPECT_EQ(boxes.boxes(), std::vector<Box>{});
    EXPECT_TRUE(e.isNull());
    EXPECT_EQ(product("id = 2"), "CAF-2|Café en grano 1 kg|140.00|5.000|EMP01|PRV01");
    EXPECT_EQ(product("id = 1"), "CAF-1|Café molido 250 g|62.50|10.000|EMP01|PRV01");
    // The side grids show the saved keys; the result keeps the price it
    // fetched until the text changes.
    EXPECT_EQ(column(parts(w).DBGrid2), std::vector<std::string>{"Abarrotes La Peña"});
    EXPECT_EQ(column(parts(w).DBGrid3), std::vector<std::string>{"Café de Altura"});
    EXPECT_EQ(column(parts(w).DBGrid1, 2), std::vector<std::string>{"$134.50"});
    parts(w).Edit1->setText("gran");
    EXPECT_EQ(column(parts(w).DBGrid1, 2), std::vector<std::string>{"$140.00"});
}

TEST_F(ProductTest, EachRefusalShowsItsBoxMovesTheFocusAndWritesNothing)
{
    Tainventario* w = openInventory();
    ASSERT_NE(w, nullptr);
    QPointer<Tnproducto> n = openNew(w);
    ASSERT_TRUE(n);

    struct Step {
        std::function<void()> before;
        Box box;
        const char* focus;
    };
    const Step steps[] = {
        {[] {}, kNoKey, "DBEdit1"},
        // Blanks are a key: the check looks at the text.
        {[&] { retype(parts(n).DBEdit1, "   "); }, kNoCompany, "caja"},
        {[&] { choose(parts(n).caja, "EMP01"); }, kNoSupplier, "prove"},
        // Every check passed: the save finds the description empty.
        {[&] { choose(parts(n).prove, "PRV02"); },
         {"Field 'descripcion' must have a value", "nubora", BoxIcon::Error},
         "DBEdit2"},
    };
    for (const Step& step : steps) {
        step.before();
        boxes.clear();
        QTest::mouseClick(parts(n).Button1, Qt::LeftButton);
        settle();
        EXPECT_EQ(boxes.boxes(), std::vector<Box>{step.box});
        EXPECT_EQ(focusName(), step.focus) << step.box.text.toStdString();
        ASSERT_TRUE(n);
        EXPECT_EQ(parts(w).t1->state(), Dataset::State::Insert);
        EXPECT_EQ(count(), "7");
    }
    // The refused row stays pending with the keys already assigned.
    EXPECT_EQ(parts(w).t1->fieldByName("cve_empresa").asString(), "EMP01");
    EXPECT_EQ(parts(w).t1->fieldByName("cve_prov").asString(), "PRV02");

    // A price that is no number is refused when the edit is left.
    retype(parts(n).DBEdit2, "Sal fina");
    retype(parts(n).DBEdit3, "abc");
    boxes.clear();
    QTest::keyClick(parts(n).DBEdit3, Qt::Key_Tab);
    settle();
    EXPECT_EQ(boxes.boxes(), (std::vector<Box>{{"'abc' is not a valid floating point value for field 'precio'",
                                                "nubora", BoxIcon::Error}}));
    EXPECT_EQ(focusName(), "DBEdit3");

    // Mended, the same window saves.
    retype(parts(n).DBEdit3, "12");
    retype(parts(n).DBEdit4, "3");
    boxes.clear();
    QTest::mouseClick(parts(n).Button1, Qt::LeftButton);
    settle();
    EXPECT_EQ(boxes.boxes(), std::vector<Box>{});
    EXPECT_TRUE(n.isNull());
    EXPECT_EQ(product("descripcion = 'Sal fina'"), "   |Sal fina|12.00|3.000|EMP01|PRV02");
}

TEST_F(ProductTest, CancelarLeavesNoTrace)
{
    Tainventario* w = openInventory();
    ASSERT_NE(w, nullptr);
    QPointer<Tnproducto> n = openNew(w);
    ASSERT_TRUE(n);
    retype(parts(n).DBEdit1, "X-1");
    retype(parts(n).DBEdit2, "Nada");
    choose(parts(n).caja, "EMP01");
    QTest::mouseClick(parts(n).Button2, Qt::LeftButton);
    settle();
    EXPECT_TRUE(n.isNull());
    EXPECT_EQ(parts(w).t1->state(), Dataset::State::Browse);
    EXPECT_EQ(parts(w).t1->recordCount(), 7);
    EXPECT_EQ(parts(w).t1->fieldByName("id").asInteger(), 1);
    EXPECT_EQ(count(), "7");

    QPointer<Teproducto> e = openEdit(w);
    ASSERT_TRUE(e);
    retype(parts(e).DBEdit2, "Otra cosa");
    // From the keyboard: Enter on the focused button presses it.
    parts(e).Button2->setFocus();
    QTest::keyClick(parts(e).Button2, Qt::Key_Return);
    settle();
    EXPECT_TRUE(e.isNull());
    EXPECT_EQ(parts(w).t1->state(), Dataset::State::Browse);
    EXPECT_EQ(parts(w).t1->fieldByName("descripcion").asString(), "Café molido 250 g");
    EXPECT_EQ(product("id = 1"), "CAF-1|Café molido 250 g|62.50|10.000|EMP01|PRV01");
    EXPECT_EQ(boxes.boxes(), std::vector<Box>{});
}

// A new row shows no company or supplier beside it; once it is cancelled the
// side grids show the current product's again, before a search and after.
TEST_F(ProductTest, CancellingANewProductShowsTheCurrentProductsCompanyAndSupplierAgain)
{
    struct Case {
        const char* search; // nullptr: none
        int row;            // the result row selected
        const char* company;
        const char* supplier;
    };
    const Case cases[] = {{nullptr, 0, "Abarrotes La Peña", "Café de Altura"},
                          {"caf", 1, "Comercial del Norte", "Lácteos del Valle"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.search ? c.search : "no search");
        Tainventario* w = openInventory();
        ASSERT_NE(w, nullptr);
        if (c.search) {
            parts(w).Edit1->setText(c.search);
            select(w, c.row);
        }
        const std::vector<std::string> company{c.company}, supplier{c.supplier};
        ASSERT_EQ(column(parts(w).DBGrid2), company);
        ASSERT_EQ(column(parts(w).DBGrid3), supplier);

        QPointer<Tnproducto> n = openNew(w);
        ASSERT_TRUE(n);
        EXPECT_EQ(column(parts(w).DBGrid2), std::vector<std::string>{});
        EXPECT_EQ(column(parts(w).DBGrid3), std::vector<std::string>{});
        retype(parts(n).DBEdit1, "X-1");
        QTest::mouseClick(parts(n).Button2, Qt::LeftButton);
        settle();
        EXPECT_TRUE(n.isNull());
        EXPECT_EQ(column(parts(w).DBGrid2), company);
        EXPECT_EQ(column(parts(w).DBGrid3), supplier);
        EXPECT_EQ(parts(w).t1->state(), Dataset::State::Browse);
        w->parentWidget()->close();
        settle();
    }
    EXPECT_EQ(count(), "7");
    EXPECT_EQ(boxes.boxes(), std::vector<Box>{});
}

TEST_F(ProductTest, MovingTheResultOrSearchingAgainCompletesAPendingChange)
{
    Tainventario* w = openInventory();
    ASSERT_NE(w, nullptr);
    parts(w).Edit1->setText("a");
    ASSERT_EQ(parts(w).q3->recordCount(), 7);

    // Typed: saved, without the checks and without the lists' keys.
    QPointer<Teproducto> e = openEdit(w);
    ASSERT_TRUE(e);
    retype(parts(e).DBEdit2, "Café molido fino 250 g");
    select(w, 2);
    EXPECT_EQ(product("id = 1"), "CAF-1|Café molido fino 250 g|62.50|10.000|EMP01|PRV01");
    EXPECT_EQ(parts(w).t1->state(), Dataset::State::Browse);
    EXPECT_EQ(parts(w).t1->fieldByName("cve_prod").asString(), "AZU-1");
    ASSERT_TRUE(e); // still open, now showing the selected product
    EXPECT_EQ(parts(e).DBEdit1->text(), "AZU-1");
    e->close();

    // Nothing typed: dropped.
    QPointer<Tnproducto> n = openNew(w);
    ASSERT_TRUE(n);
    select(w, 3);
    EXPECT_EQ(parts(w).t1->state(), Dataset::State::Browse);
    EXPECT_EQ(parts(w).t1->fieldByName("cve_prod").asString(), "ACE-1");
    EXPECT_EQ(count(), "7");
    n->close();

    // A new row with a required field empty is refused, and the selection
    // stays; a new search is refused the same way.
    n = openNew(w);
    ASSERT_TRUE(n);
    retype(parts(n).DBEdit1, "N-1");
    retype(parts(n).DBEdit2, "Nuevo");
    boxes.clear();
    select(w, 0);
    EXPECT_EQ(boxes.boxes(), (std::vector<Box>{{"Field 'precio' must have a value", "nubora", BoxIcon::Error}}));
    EXPECT_EQ(parts(w).q3->currentIndex(), 3);
    EXPECT_EQ(parts(w).DBGrid1->currentIndex().row(), 3);
    EXPECT_EQ(parts(w).t1->state(), Dataset::State::Insert);
    retype(parts(n).DBEdit3, "5");
    retype(parts(n).DBEdit4, "1");
    boxes.clear();
    parts(w).Edit1->setText("caf");
    EXPECT_EQ(boxes.boxes(), (std::vector<Box>{{"Field 'cve_empresa' must have a value", "nubora", BoxIcon::Error}}));
    EXPECT_EQ(parts(w).q3->recordCount(), 7);
    EXPECT_EQ(count(), "7");
    QTest::mouseClick(parts(n).Button2, Qt::LeftButton);
    settle();

    // An edit completed by a new search.
    select(w, 4);
    e = openEdit(w);
    ASSERT_TRUE(e);
    retype(parts(e).DBEdit4, "11");
    boxes.clear();
    parts(w).Edit1->setText("molido");
    EXPECT_EQ(boxes.boxes(), std::vector<Box>{});
    EXPECT_EQ(product("id = 5"), "GAL-1|Galletas O'Hara|20.00|11.000|EMP01|PRV02");
    EXPECT_EQ(descriptions(w), std::vector<std::string>{"Café molido fino 250 g"});
}

TEST_F(ProductTest, MoreProductWindowsShareOrCompleteThePendingChange)
{
    Tainventario* w = openInventory();
    ASSERT_NE(w, nullptr);
    QPointer<Teproducto> first = openEdit(w);
    ASSERT_TRUE(first);
    retype(parts(first).DBEdit3, "70");
    // A second edit window joins the same pending change.
    QPointer<Teproducto> second = openEdit(w);
    ASSERT_TRUE(second);
    EXPECT_EQ(parts(w).t1->state(), Dataset::State::Edit);
    EXPECT_EQ(parts(second).DBEdit3->text(), "70.00");
    EXPECT_EQ(product("id = 1"), "CAF-1|Café molido 250 g|62.50|10.000|EMP01|PRV01");

    // A new-product window completes it first.
    QPointer<Tnproducto> n = openNew(w);
    ASSERT_TRUE(n);
    EXPECT_EQ(product("id = 1"), "CAF-1|Café molido 250 g|70.00|10.000|EMP01|PRV01");
    EXPECT_EQ(parts(w).t1->state(), Dataset::State::Insert);
    EXPECT_EQ(parts(first).DBEdit3->text(), "");
    EXPECT_EQ(boxes.boxes(), std::vector<Box>{});
}

TEST_F(ProductTest, ClosingAProductWindowKeepsItsChangeAndClosingTheInventoryDropsIt)
{
    Tainventario* w = openInventory();
    ASSERT_NE(w, nullptr);
    QPointer<Teproducto> e = openEdit(w);
    ASSERT_TRUE(e);
    retype(parts(e).DBEdit2, "Cambiado");
    retype(parts(e).DBEdit3, "abc"); // no number: nothing to assign, and no box once closed
    e->parentWidget()->close();      // the title bar's close box
    settle();
    EXPECT_TRUE(e.isNull());
    EXPECT_EQ(parts(w).t1->state(), Dataset::State::Edit);
    EXPECT_EQ(parts(w).t1->fieldByName("descripcion").asString(), "Cambiado");
    EXPECT_EQ(parts(w).t1->fieldByName("precio").asFloat(), 62.5);

    // Product windows close with their inventory window, and the pending
    // change is dropped.
    QPointer<Teproducto> other = openEdit(w);
    QPointer<Tainventario> owner = Tainventario::open(main->connection(), *main->mdiArea());
    QPointer<Tnproducto> n = openNew(owner);
    ASSERT_TRUE(other);
    ASSERT_TRUE(n);
    retype(parts(other).DBEdit4, "xyz");
    QPointer<Tainventario> closing = w;
    w->parentWidget()->close();
    settle();
    EXPECT_TRUE(closing.isNull());
    EXPECT_TRUE(other.isNull());
    EXPECT_TRUE(n); // another inventory window's
    EXPECT_EQ(product("id = 1"), "CAF-1|Café molido 250 g|62.50|10.000|EMP01|PRV01");
    EXPECT_EQ(boxes.boxes(), std::vector<Box>{});

    // Destroyed without a close (the program ending), it takes them along too.
    ASSERT_TRUE(owner);
    delete owner->parentWidget();
    EXPECT_TRUE(n.isNull());
}

TEST_F(ProductTest, TheEditWindowStartsANewRowWithoutMatchesAndEditsTheFirstProductBeforeASearch)
{
    Tainventario* w = openInventory();
    ASSERT_NE(w, nullptr);
    QPointer<Teproducto> e = openEdit(w);
    ASSERT_TRUE(e);
    EXPECT_EQ(parts(w).t1->state(), Dataset::State::Edit);
    EXPECT_EQ(parts(e).DBEdit1->text(), "CAF-1");
    QTest::mouseClick(parts(e).Button2, Qt::LeftButton);
    settle();

    parts(w).Edit1->setText("zzz");
    e = openEdit(w);
    ASSERT_TRUE(e);
    EXPECT_EQ(parts(w).t1->state(), Dataset::State::Insert);
    EXPECT_EQ(parts(e).DBEdit1->text(), "");
    retype(parts(e).DBEdit1, "T-1");
    retype(parts(e).DBEdit2, "Té verde");
    retype(parts(e).DBEdit3, "33.3");
    retype(parts(e).DBEdit4, "4");
    choose(parts(e).caja, "EMP02");
    choose(parts(e).prove, "PRV02");
    QTest::mouseClick(parts(e).Button1, Qt::LeftButton);
    settle();
    EXPECT_TRUE(e.isNull());
    EXPECT_EQ(product("cve_prod = 'T-1'"), "T-1|Té verde|33.30|4.000|EMP02|PRV02");
    EXPECT_EQ(scalar("SELECT id FROM productos WHERE cve_prod = 'T-1'"), "8");
    EXPECT_EQ(boxes.boxes(), std::vector<Box>{});
}

// Looks and tab orders of both windows.
struct Looks {
    const char* caption;
    std::vector<QString> tabs; // from the key edit on, once round
};

TEST_F(ProductTest, LooksAndTabOrders)
{
    Tainventario* w = openInventory();
    ASSERT_NE(w, nullptr);
    const Looks newLooks{"Alta de nuevo Producto",
                         {"DBEdit2", "DBEdit3", "DBEdit4", "caja", "Button1", "prove", "Button2", "DBEdit1"}};
    const Looks editLooks{"Edición de Producto",
                          {"DBEdit2", "DBEdit3", "DBEdit4", "caja", "prove", "Button2", "Button1", "DBEdit1"}};
    const std::pair<std::function<QWidget*()>, Looks> windows[] = {{[&] { return openNew(w); }, newLooks},
                                                                   {[&] { return openEdit(w); }, editLooks}};
    for (const auto& [open, looks] : windows) {
        QWidget* form = open();
        ASSERT_NE(form, nullptr);
        SCOPED_TRACE(looks.caption);
        EXPECT_EQ(form->windowTitle(), looks.caption);
        auto* frame = qobject_cast<QMdiSubWindow*>(form->parentWidget());
        ASSERT_NE(frame, nullptr);
        EXPECT_EQ(form->minimumSize(), form->maximumSize());
        const Qt::WindowFlags flags = frame->windowFlags();
        EXPECT_TRUE(flags & Qt::WindowMinimizeButtonHint);
        EXPECT_TRUE(flags & Qt::WindowSystemMenuHint);
        EXPECT_TRUE(flags & Qt::WindowCloseButtonHint);
        EXPECT_FALSE(flags & Qt::WindowMaximizeButtonHint);
        const QRect area = main->mdiArea()->viewport()->rect();
        EXPECT_LE((frame->geometry().center() - area.center()).manhattanLength(), 2);

        std::vector<QString> labels;
        for (const char* name : {"Label1", "Label2", "Label3", "Label4", "Label5"})
            labels.push_back(form->findChild<QLabel*>(name)->text());
        EXPECT_EQ(labels, (std::vector<QString>{"Clave de Producto", "Descripción del Producto", "Precio Unitario",
                                                "Existencias", "Empresa a quén ertenece"}));
        EXPECT_EQ(form->findChild<QPushButton*>("Button1")->text(), "Aceptar");
        EXPECT_EQ(form->findChild<QPushButton*>("Button2")->text(), "Cancelar");

        EXPECT_EQ(focusName(), "DBEdit1");
        std::vector<QString> visited;
        for (size_t i = 0; i < looks.tabs.size(); ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            visited.push_back(focusName());
        }
        EXPECT_EQ(visited, looks.tabs);
    }
}

} // namespace
