// The inventory window against the real server: the search and what it
// matches, the chain from the search result to the product row, its
// company and its supplier, the search box's click, failures, and the
// window's life from the menu command to its close.
#include "catalog_fixture.h"
#include "uabout.h"
#include "ueproducto.h"
#include "unproducto.h"

#include <QHeaderView>
#include <QScrollBar>
#include <QSignalSpy>

#include <functional>

using nubora::Tainventario;
using nubora::test::CatalogTest;
using nubora::test::parts;

namespace {

// The base constructor deletes and reinserts the seven products, companies and suppliers and
// undoes a leftover RENAME, so a test may hide a table or close windows without restoring
// anything. Ids and order can be relied on: the first product is always id 1.
class InventoryTest : public CatalogTest {};

// What each search text lists, in the server's order.
struct Search {
    // UTF-8 bytes, so the test converts them with fromUtf8 before they reach the edit.
    const char* text;
    // The descriptions expected in the first column of DBGrid1, compared in order. An empty list
    // means a search that ran and matched nothing.
    std::vector<std::string> found;
};

// Lets a failed check in the loop name the search text it was on.
std::ostream& operator<<(std::ostream& os, const Search& s) { return os << '"' << s.text << '"'; }

// In id order, as kCatalogSql inserts them. The SQL escapes are already resolved here: O''Hara is
// stored with one quote, and the bodega path with one backslash. kSearches copies this vector
// while the file's globals are initialised, so it has to stay defined above it.
const std::vector<std::string> kAll = {"Café molido 250 g",  "Café en grano 1 kg", "Azúcar 100% caña",
                                       "Aceite_vegetal 1 l", "Galletas O'Hara",    "Ruta C:\\bodega",
                                       "¡Oferta! Jabón"};

// The text may match anywhere in the description. The pairs with special characters tell a literal
// from an escape: if a backslash escaped, "\\%" would look for a percent sign and list Azúcar
// instead of Ruta; if "!" escaped, "!!" would look for a single "!" and list the Jabón row instead
// of nothing. Neighbouring entries must differ, because setText with the same text signals no
// change.
const Search kSearches[] = {
    {"caf", {"Café molido 250 g", "Café en grano 1 kg"}}, // letter case after the column's rules
    {"", kAll},
    {"%", kAll},
    {"Caf%kg", {"Café en grano 1 kg"}}, // "%": any run of characters
    {"G_lletas", {"Galletas O'Hara"}},  // "_": any one character
    {"e_v", {"Aceite_vegetal 1 l"}},
    {"100%", {"Azúcar 100% caña"}},
    {"O'Hara", {"Galletas O'Hara"}}, // a quote is text
    {"'", {"Galletas O'Hara"}},
    {"' OR '1'='1", {}},
    {"C:\\bod", {"Ruta C:\\bodega"}}, // a backslash is text, not an escape
    {"\\", {"Ruta C:\\bodega"}},
    {"\\%", {"Ruta C:\\bodega"}},
    {"!", {"¡Oferta! Jabón"}},
    {"a! J", {"¡Oferta! Jabón"}},
    {"!!", {}},
    {"zzz", {}},
};

// One window takes all the searches in turn, so each one must also fully replace the rows left by
// the one before.
TEST_F(InventoryTest, TheSearchMatchesTheTextWithPercentAndUnderscoreAsWildcards)
{
    Tainventario* w = openInventory();
    ASSERT_NE(w, nullptr);
    for (const Search& s : kSearches) {
        parts(w).Edit1->setText(QString::fromUtf8(s.text));
        // Without this check a search that failed would pass for the entries that expect no rows.
        EXPECT_TRUE(parts(w).q3->isActive()) << s;
        EXPECT_EQ(descriptions(w), s.found) << s;
    }
    EXPECT_EQ(boxes.boxes(), std::vector<nubora::widgets::Box>{});
    // Nothing typed reached the server as statement text.
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM productos"), "7");
}

TEST_F(InventoryTest, EveryKeystrokeRunsANewSearch)
{
    Tainventario* w = openInventory();
    ASSERT_NE(w, nullptr);
    // Focus is set directly because a mouse click would empty the box and list everything, and the
    // Delete below would then have nothing to do.
    parts(w).Edit1->setFocus();
    parts(w).Edit1->selectAll();
    QTest::keyClick(parts(w).Edit1, Qt::Key_Delete);
    EXPECT_EQ(descriptions(w).size(), 7u);
    // Azúcar is listed for both "úcar" and "caña". The next letter drops it, since neither "ca"
    // there is followed by "f".
    QTest::keyClicks(parts(w).Edit1, "ca");
    EXPECT_EQ(descriptions(w),
              (std::vector<std::string>{"Café molido 250 g", "Café en grano 1 kg", "Azúcar 100% caña"}));
    QTest::keyClick(parts(w).Edit1, 'f');
    EXPECT_EQ(descriptions(w), (std::vector<std::string>{"Café molido 250 g", "Café en grano 1 kg"}));
    // Deleting a letter searches as typing does: back at "ca", the third row returns.
    QTest::keyClick(parts(w).Edit1, Qt::Key_Backspace);
    EXPECT_EQ(descriptions(w).size(), 3u);
}

// Follows the dependent datasets through three states: t1 unfiltered, t1 tied to the selected row
// of q3, and t1 empty. The supplier and company grids are checked in each state, as they follow
// t1's current product.
TEST_F(InventoryTest, TheChainBeforeASearchAfterMatchesAndAfterNoMatch)
{
    Tainventario* w = openInventory();
    ASSERT_NE(w, nullptr);
    auto supplier = [&] { return column(parts(w).DBGrid3); };
    // Joins name and country row by row, so one comparison covers both columns, as in "Abarrotes
    // La Peña / México".
    auto company = [&] {
        std::vector<std::string> rows = column(parts(w).DBGrid2);
        const std::vector<std::string> countries = column(parts(w).DBGrid2, 1);
        for (size_t i = 0; i < rows.size(); ++i)
            rows[i] += " / " + countries[i];
        return rows;
    };
    using Texts = std::vector<std::string>;

    // Before any search: no result, every product in t1, on the first one.
    EXPECT_FALSE(parts(w).q3->isActive());
    EXPECT_EQ(parts(w).DBGrid1->model()->rowCount(), 0);
    EXPECT_EQ(parts(w).t1->recordCount(), 7);
    EXPECT_EQ(parts(w).t1->fieldByName("id").asInteger(), 1);
    EXPECT_EQ(supplier(), Texts{"Café de Altura"});
    EXPECT_EQ(company(), Texts{"Abarrotes La Peña / México"});

    // Matches: t1 holds the selected result's product; moving the selection
    // moves all three.
    parts(w).Edit1->setText("a");
    // Every description contains an "a", so the result has all seven rows. That t1 drops from
    // seven to one is therefore due to the selection, not to the search text.
    ASSERT_EQ(parts(w).q3->recordCount(), 7);
    EXPECT_EQ(parts(w).t1->recordCount(), 1);
    EXPECT_EQ(parts(w).t1->fieldByName("id").asInteger(), 1);
    EXPECT_EQ(parts(w).DBGrid1->currentIndex().row(), 0);
    // No settle() follows, so the chain must have moved to product 2 by the time the click
    // returns.
    QTest::mouseClick(parts(w).DBGrid1->viewport(), Qt::LeftButton, {},
                      parts(w).DBGrid1->visualRect(parts(w).DBGrid1->model()->index(1, 0)).center());
    EXPECT_EQ(parts(w).q3->currentIndex(), 1);
    EXPECT_EQ(parts(w).t1->recordCount(), 1);
    EXPECT_EQ(parts(w).t1->fieldByName("cve_prod").asString(), "CAF-2");
    EXPECT_EQ(supplier(), Texts{"Lácteos del Valle"});
    EXPECT_EQ(company(), Texts{"Comercial del Norte / Guatemala"});
    QTest::keyClick(parts(w).DBGrid1, Qt::Key_Down); // Azúcar has no supplier
    EXPECT_EQ(parts(w).t1->fieldByName("cve_prod").asString(), "AZU-1");
    // The supplier grid must empty rather than keep the previous product's supplier, while the
    // company is still found: the two lookups don't depend on each other.
    EXPECT_EQ(supplier(), Texts{});
    EXPECT_EQ(company(), Texts{"Abarrotes La Peña / México"});

    // No match: the result is open and empty, and so is everything after it.
    parts(w).Edit1->setText("zzz");
    EXPECT_TRUE(parts(w).q3->isActive());
    EXPECT_EQ(parts(w).q3->recordCount(), 0);
    // With no selected result t1 must be empty; it must neither keep the last product nor fall
    // back to all seven as before the first search.
    EXPECT_EQ(parts(w).t1->recordCount(), 0);
    EXPECT_EQ(supplier(), Texts{});
    EXPECT_EQ(company(), Texts{});
    EXPECT_TRUE(boxes.boxes().empty());
}

TEST_F(InventoryTest, ClickingTheSearchBoxEmptiesItAndListsEveryProduct)
{
    Tainventario* w = openInventory();
    ASSERT_NE(w, nullptr);
    QLineEdit* box = parts(w).Edit1;
    EXPECT_EQ(box->text(), "Buscar Producto");
    // The prompt text in the box is not taken as a search.
    EXPECT_FALSE(parts(w).q3->isActive());

    QTest::mouseClick(box, Qt::LeftButton);
    EXPECT_EQ(box->text(), "");
    EXPECT_EQ(descriptions(w), kAll);

    // Already empty: nothing changes and no search runs.
    QSignalSpy changed(box, &QLineEdit::textChanged);
    // Created after the first click, so the spies count only what the second click causes.
    // rowsReset is the sign that q3 fetched its rows again.
    QSignalSpy searched(parts(w).q3, &nubora::data::Dataset::rowsReset);
    QTest::mouseClick(box, Qt::LeftButton);
    EXPECT_EQ(changed.count(), 0);
    EXPECT_EQ(searched.count(), 0);

    // Typed text is emptied the same way.
    QTest::keyClicks(box, "grano");
    EXPECT_EQ(descriptions(w), std::vector<std::string>{"Café en grano 1 kg"});
    QTest::mouseClick(box, Qt::LeftButton);
    EXPECT_EQ(box->text(), "");
    EXPECT_EQ(descriptions(w), kAll);
}

TEST_F(InventoryTest, AFailedOpenOrSearchShowsTheErrorBoxAndTheWindowStays)
{
    // Renamed before the window opens, so that opening t1 is the first thing to fail. Should the
    // test stop early, the next fixture's constructor renames the table back.
    sql.exec("RENAME TABLE productos TO productos_hidden");
    Tainventario* w = openInventory();
    ASSERT_NE(w, nullptr);
    // The server's own message, which names the database; the box puts the name of the failing
    // dataset, t1 or q3, in front.
    const std::string missing = "Table '" + nubora::test::TestDatabase::instance().name() + ".productos' doesn't exist";
    // An assertion, since the lines below read the first box.
    ASSERT_EQ(boxes.boxes().size(), 1u);
    EXPECT_EQ(boxes.boxes()[0].text.toStdString(), "t1: " + missing);
    EXPECT_EQ(boxes.boxes()[0].icon, nubora::widgets::BoxIcon::Error);
    EXPECT_FALSE(parts(w).t1->isActive());
    EXPECT_EQ(parts(w).DBGrid3->model()->rowCount(), 0);
    EXPECT_EQ(parts(w).DBGrid2->model()->rowCount(), 0);

    // Cleared so that the count below covers the search alone.
    boxes.clear();
    parts(w).Edit1->setText("caf");
    ASSERT_EQ(boxes.boxes().size(), 1u);
    EXPECT_EQ(boxes.boxes()[0].text.toStdString(), "q3: " + missing);
    EXPECT_EQ(parts(w).DBGrid1->model()->rowCount(), 0);
    EXPECT_EQ(inventories(), std::vector<Tainventario*>{w});

    // The table back: the next keystroke finds it.
    sql.exec("RENAME TABLE productos_hidden TO productos");
    boxes.clear();
    // The text must differ from "caf" to count as a change. It still finds "Café", because the
    // column's comparison ignores the accent.
    parts(w).Edit1->setText("cafe");
    EXPECT_EQ(descriptions(w), (std::vector<std::string>{"Café molido 250 g", "Café en grano 1 kg"}));
    EXPECT_TRUE(boxes.boxes().empty());
}

TEST_F(InventoryTest, EachCommandOpensAWindowOfItsOwnAndAClosedOneIsGone)
{
    Tainventario* first = openInventory();
    Tainventario* second = openInventory();
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    ASSERT_NE(first, second);
    // A search in one window must not reach the other: the second keeps its closed q3 and its
    // unfiltered t1.
    parts(first).Edit1->setText("caf");
    EXPECT_EQ(parts(first).q3->recordCount(), 2);
    EXPECT_FALSE(parts(second).q3->isActive());
    EXPECT_EQ(parts(second).t1->recordCount(), 7);

    // QPointer turns null when its object is destroyed, so the checks below can look at the closed
    // window and its table without touching freed memory.
    QPointer<Tainventario> closed = first;
    QPointer<nubora::data::Table> closedTable = parts(first).t1;
    // The parent is the MDI frame, which is what a user closes; the form and its t1 must go with
    // it.
    first->parentWidget()->close();
    settle();
    EXPECT_TRUE(closed.isNull());
    EXPECT_TRUE(closedTable.isNull());
    EXPECT_EQ(inventories(), std::vector<Tainventario*>{second});

    Tainventario* fresh = openInventory();
    ASSERT_NE(fresh, nullptr);
    EXPECT_EQ(parts(fresh).Edit1->text(), "Buscar Producto");
    EXPECT_FALSE(parts(fresh).q3->isActive());
    EXPECT_EQ(parts(fresh).t1->recordCount(), 7);
}

TEST_F(InventoryTest, Looks)
{
    Tainventario* w = openInventory();
    ASSERT_NE(w, nullptr);
    auto* frame = qobject_cast<QMdiSubWindow*>(w->parentWidget());
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(w->windowTitle(), "Ajustes de Inventario");
    EXPECT_EQ(frame->windowState() & (Qt::WindowMaximized | Qt::WindowMinimized), Qt::WindowNoState);
    EXPECT_NE(w->minimumSize(), w->maximumSize()); // sizable
    const QRect area = main->mdiArea()->viewport()->rect();
    // Two pixels of slack, horizontal and vertical together, allow for rounding when odd sizes are
    // halved.
    EXPECT_LE((frame->geometry().center() - area.center()).manhattanLength(), 2);

    // The top bar: the search box at the left, then "Editar Producto" and
    // "Nuevo Producto".
    EXPECT_EQ(parts(w).Button3->text(), "Editar Producto");
    EXPECT_EQ(parts(w).Button1->text(), "Nuevo Producto");
    EXPECT_LT(parts(w).Edit1->geometry().right(), parts(w).Button3->geometry().left());
    EXPECT_LT(parts(w).Button3->geometry().right(), parts(w).Button1->geometry().left());

    // The grids: titles centred in the result grid, with quantity and price.
    parts(w).Edit1->setText("molido");
    // Row 0 is read in all three grids below, so the search has to select a product with both a
    // supplier and a company; product 1 has them.
    struct Column {
        const nubora::widgets::DataGrid* grid;
        int column;
        const char* title;
        Qt::Alignment values;
    };
    const Column columns[] = {
        {parts(w).DBGrid1, 0, "descripcion", Qt::AlignLeft}, {parts(w).DBGrid1, 1, "cantidad", Qt::AlignHCenter},
        {parts(w).DBGrid1, 2, "precio", Qt::AlignHCenter},   {parts(w).DBGrid3, 0, "Proveedor", Qt::AlignLeft},
        {parts(w).DBGrid2, 0, "Propietario", Qt::AlignLeft}, {parts(w).DBGrid2, 1, "Pais", Qt::AlignLeft},
    };
    for (const Column& c : columns) {
        const QAbstractItemModel* model = c.grid->model();
        EXPECT_EQ(model->headerData(c.column, Qt::Horizontal).toString(), c.title);
        const auto values = model->index(0, c.column).data(Qt::TextAlignmentRole).value<Qt::Alignment>();
        // The mask drops the vertical part of the alignment, which isn't checked here.
        EXPECT_EQ(values & Qt::AlignHorizontal_Mask, c.values) << c.title;
    }
    EXPECT_EQ(parts(w).DBGrid1->model()->columnCount(), 3);
    EXPECT_EQ(parts(w).DBGrid3->model()->columnCount(), 1);
    EXPECT_EQ(parts(w).DBGrid2->model()->columnCount(), 2);
    for (int c = 0; c < 3; ++c)
        EXPECT_EQ(
            parts(w).DBGrid1->model()->headerData(c, Qt::Horizontal, Qt::TextAlignmentRole).value<Qt::Alignment>() &
                Qt::AlignHorizontal_Mask,
            Qt::AlignHCenter);
    const QHeaderView* header = parts(w).DBGrid1->horizontalHeader();
    EXPECT_GT(header->sectionSize(0), header->sectionSize(1));
    EXPECT_GT(header->sectionSize(0), header->sectionSize(2));
    EXPECT_EQ(descriptions(w), std::vector<std::string>{"Café molido 250 g"});
    // Stock and price as the workstation writes numbers: 10.000 and 62.50 stored.
    EXPECT_EQ(column(parts(w).DBGrid1, 1), std::vector<std::string>{"10"});
    EXPECT_EQ(column(parts(w).DBGrid1, 2), std::vector<std::string>{"$62.50"});
}

// The width of the columns of a grid, all together.
int columnsWidth(const nubora::widgets::DataGrid* grid)
{
    int width = 0;
    for (int c = 0; c < grid->model()->columnCount(); ++c)
        width += grid->columnWidth(c);
    return width;
}

TEST_F(InventoryTest, ALargerWindowGivesItsRoomToTheDescriptionsAndTheNames)
{
    Tainventario* w = openInventory();
    ASSERT_NE(w, nullptr);
    parts(w).Edit1->setText("caf");
    settle();
    auto* frame = qobject_cast<QMdiSubWindow*>(w->parentWidget());
    ASSERT_NE(frame, nullptr);
    const auto* results = parts(w).DBGrid1;
    // Taken before the resize as the base for the growth check: from 300 pixels, the column must
    // end up wider than 600.
    const int designedDescription = results->columnWidth(0);
    EXPECT_GE(designedDescription, 300);
    const QWidget* panel = nubora::test::part<QWidget>(w, "Panel3");
    EXPECT_GE(panel->width(), 250);

    frame->resize(1600, 900);
    settle();
    // Each grid's columns fill it, the description and name columns taking
    // what the others leave; quantity, price and country keep their widths.
    for (const nubora::widgets::DataGrid* grid : {parts(w).DBGrid1, parts(w).DBGrid2, parts(w).DBGrid3})
        EXPECT_EQ(columnsWidth(grid), grid->viewport()->width()) << grid->objectName().toStdString();
    EXPECT_GT(results->columnWidth(0), 2 * designedDescription);
    EXPECT_EQ(results->columnWidth(1), 80);
    EXPECT_EQ(results->columnWidth(2), 80);
    EXPECT_EQ(parts(w).DBGrid2->columnWidth(1), 80);
    EXPECT_GT(panel->width(), 400);
    EXPECT_GT(parts(w).DBGrid2->columnWidth(0), 300);
    EXPECT_FALSE(results->horizontalScrollBar()->isVisible());

    // The other columns stay the user's to size.
    EXPECT_EQ(results->horizontalHeader()->sectionResizeMode(1), QHeaderView::Interactive);
    // A new search keeps the layout.
    parts(w).Edit1->setText("a");
    settle();
    EXPECT_EQ(columnsWidth(results), results->viewport()->width());
}

// By default QMdiArea maximizes a subwindow activated while the active one is maximized. Forms of
// fixed size must escape that without the window beneath losing its own maximized state.
TEST_F(InventoryTest, WindowsOfOneSizeOpenAtTheirSizeOverAMaximizedOne)
{
    Tainventario* w = openInventory();
    ASSERT_NE(w, nullptr);
    auto* frame = qobject_cast<QMdiSubWindow*>(w->parentWidget());
    frame->showMaximized();
    settle();
    ASSERT_TRUE(frame->isMaximized());

    struct Opened {
        const char* what;
        // Called inside the loop, so each form opens only after the previous one has closed and
        // the maximized inventory window is again beneath it.
        std::function<QWidget*()> open;
    };
    const Opened opened[] = {
        {"Acerca de nubora",
         [&]() -> QWidget* {
             nubora::test::part<QAction>(main.get(), "Acercadenubora1")->trigger();
             settle();
             const auto about = children<nubora::Tabout>();
             return about.empty() ? nullptr : about.back();
         }},
        {"Nuevo Producto",
         [&]() -> QWidget* { return nubora::test::press<nubora::Tnproducto>(*main, parts(w).Button1); }},
        {"Editar Producto",
         [&]() -> QWidget* { return nubora::test::press<nubora::Teproducto>(*main, parts(w).Button3); }},
    };
    for (const Opened& o : opened) {
        QWidget* form = o.open();
        ASSERT_NE(form, nullptr) << o.what;
        auto* fixed = qobject_cast<QMdiSubWindow*>(form->parentWidget());
        ASSERT_NE(fixed, nullptr) << o.what;
        EXPECT_EQ(main->mdiArea()->activeSubWindow(), fixed) << o.what;
        EXPECT_FALSE(fixed->isMaximized()) << o.what;
        // The frame's inside equals the form's size, so the form is neither stretched nor cut.
        EXPECT_EQ(fixed->contentsRect().size(), form->size()) << o.what;
        EXPECT_TRUE(frame->isMaximized()) << o.what << ": the window beneath stays maximized";

        // Going back and forth changes neither.
        main->mdiArea()->setActiveSubWindow(frame);
        // Activating the fixed form straight after the maximized frame is the switch on which Qt
        // would maximize it.
        main->mdiArea()->setActiveSubWindow(fixed);
        settle();
        EXPECT_FALSE(fixed->isMaximized()) << o.what;
        EXPECT_TRUE(frame->isMaximized()) << o.what;
        // Closed before the next round, so that no form of fixed size lies between the next one
        // and the maximized window.
        fixed->close();
        settle();
    }

    // A window that can be sized still opens maximized over a maximized one.
    Tainventario* second = openInventory();
    ASSERT_NE(second, nullptr);
    // The counterpart of the loop: the default behaviour must survive for windows that can be
    // sized.
    EXPECT_TRUE(qobject_cast<QMdiSubWindow*>(second->parentWidget())->isMaximized());
}

} // namespace
