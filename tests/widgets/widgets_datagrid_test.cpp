// DataGrid and its DatasetModel over products on the real server: the
// model's contract through a dataset's whole life, columns, alignment and
// currency, and the selection as the dataset's current row both ways.
#include "gui_fixture.h"

#include "datagrid.h"
#include "datasetmodel.h"
#include "datasource.h"
#include "table.h"

#include <QAbstractItemModelTester>
#include <QApplication>
#include <QHeaderView>
#include <QLineEdit>
#include <QLocale>
#include <QPalette>
#include <QScreen>
#include <QScrollBar>
#include <QSignalSpy>

using nubora::data::Dataset;
using nubora::data::DataSource;
using nubora::data::Table;
using nubora::widgets::DataGrid;
using nubora::widgets::DatasetModel;

namespace {

class DataGridTest : public nubora::test::GuiTest {
protected:
    DataGridTest()
    {
        sql.exec("DELETE FROM productos");
        products(30);
        productos.setTableName(QStringLiteral("productos"));
        source.setDataset(&productos);
    }

    // Products 1..n: P<n>, "Producto <n>", price n * 1.5, quantity n.
    void products(int n)
    {
        sql.exec("INSERT INTO productos (id, cve_prod, descripcion, precio, cantidad, cve_empresa) "
                 "SELECT seq, CONCAT('P', seq), CONCAT('Producto ', seq), seq * 1.5, seq, 'E1' FROM seq_1_to_" +
                 std::to_string(n));
    }

    DataGrid* grid()
    {
        auto* g = add(new DataGrid);
        g->setDataSource(&source);
        return g;
    }
    static QString cell(const QAbstractItemModel& model, int row, int column, int role = Qt::DisplayRole)
    {
        return model.data(model.index(row, column), role).toString();
    }
    static std::vector<int> selectedRows(const DataGrid& g)
    {
        std::vector<int> rows;
        for (const QModelIndex& index : g.selectionModel()->selectedRows())
            rows.push_back(index.row());
        return rows;
    }
    static void click(DataGrid& g, int row, int column = 1)
    {
        QTest::mouseClick(g.viewport(), Qt::LeftButton, {}, g.visualRect(g.model()->index(row, column)).center());
    }
    // The row lies within the viewport's height.
    static bool visible(const DataGrid& g, int row)
    {
        const QRect r = g.visualRect(g.model()->index(row, 0));
        return r.bottom() >= 0 && r.top() < g.viewport()->height();
    }

    Table productos{db1, QStringLiteral("productos")};
    DataSource source;
};

// The model tester checks every signal and answer of the model while the
// dataset opens, moves, edits, posts, inserts, deletes, refreshes and closes.
TEST_F(DataGridTest, ModelKeepsItsContractThroughTheDatasetsLife)
{
    static QStringList failures;
    failures.clear();
    const QtMessageHandler previous =
        qInstallMessageHandler([](QtMsgType, const QMessageLogContext& context, const QString& text) {
            if (QLatin1String(context.category) == QLatin1String("qt.modeltest"))
                failures.push_back(text);
        });
    DatasetModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Warning);
    model.setDataSource(&source);
    const auto rowsMatch = [&] { EXPECT_EQ(model.rowCount(), productos.recordCount()); };

    productos.open();
    rowsMatch();
    EXPECT_EQ(model.columnCount(), 7);
    productos.moveTo(4);
    productos.edit();
    productos.fieldByName(QStringLiteral("descripcion")).setAsString(QStringLiteral("Cambiado"));
    EXPECT_EQ(cell(model, 4, 2), QStringLiteral("Cambiado")) << "the pending value shows";
    productos.post();
    productos.insert();
    productos.fieldByName(QStringLiteral("cve_prod")).setAsString(QStringLiteral("N1"));
    productos.fieldByName(QStringLiteral("descripcion")).setAsString(QStringLiteral("Nuevo"));
    productos.fieldByName(QStringLiteral("precio")).setAsString(QStringLiteral("3"));
    productos.fieldByName(QStringLiteral("cantidad")).setAsString(QStringLiteral("1"));
    productos.fieldByName(QStringLiteral("cve_empresa")).setAsString(QStringLiteral("E1"));
    productos.post();
    rowsMatch();
    EXPECT_EQ(cell(model, 30, 1), QStringLiteral("N1"));
    productos.first();
    productos.deleteRecord();
    rowsMatch();
    EXPECT_EQ(cell(model, 0, 1), QStringLiteral("P2"));
    sql.exec("DELETE FROM productos WHERE id > 20");
    productos.refresh();
    rowsMatch();
    model.setColumns({{QStringLiteral("cve_prod"), {}, 0}, {QStringLiteral("falta"), {}, 0}});
    EXPECT_EQ(model.columnCount(), 2);
    EXPECT_EQ(cell(model, 0, 1), QString()) << "a listed field the dataset lacks stays empty";
    productos.close();
    rowsMatch();
    productos.open();
    source.setDataset(nullptr);
    EXPECT_EQ(model.rowCount(), 0);

    qInstallMessageHandler(previous);
    EXPECT_TRUE(failures.isEmpty()) << failures.join(QLatin1Char('\n')).toStdString();
}

TEST_F(DataGridTest, ColumnsTitlesWidthsAndAlignment)
{
    productos.open();
    productos.fieldByName(QStringLiteral("id")).setVisible(false);
    productos.fieldByName(QStringLiteral("descripcion")).setDisplayLabel(QStringLiteral("Descripción"));
    productos.close();
    DataGrid* g = grid();
    productos.open();
    const QAbstractItemModel& m = *g->model();
    const auto titles = [&] {
        QStringList list;
        for (int c = 0; c < m.columnCount(); ++c)
            list.push_back(m.headerData(c, Qt::Horizontal).toString());
        return list;
    };
    EXPECT_EQ(titles(), QStringList({"cve_prod", "Descripción", "precio", "cantidad", "cve_empresa", "cve_prov"}))
        << "every visible field by default";
    g->setColumnWidth(1, 180);
    productos.close();
    EXPECT_EQ(m.columnCount(), 0);
    productos.open();
    EXPECT_EQ(g->columnWidth(1), 180) << "kept over closing and opening";

    g->setColumns({{QStringLiteral("cve_prod"), QStringLiteral("Clave"), 70},
                   {QStringLiteral("descripcion"), QString(), 0},
                   {QStringLiteral("precio"), QStringLiteral("Precio"), 90},
                   {QStringLiteral("id"), QString(), 45}});
    EXPECT_EQ(titles(), QStringList({"Clave", "Descripción", "Precio", "id"}));
    EXPECT_EQ(g->columnWidth(0), 70);
    EXPECT_EQ(g->columnWidth(1), g->horizontalHeader()->defaultSectionSize());
    EXPECT_EQ(g->columnWidth(2), 90);
    EXPECT_EQ(g->columnWidth(3), 45);

    const auto alignment = [&](int column) {
        return Qt::Alignment(m.data(m.index(0, column), Qt::TextAlignmentRole).toInt()) & Qt::AlignHorizontal_Mask;
    };
    EXPECT_EQ(alignment(0), Qt::AlignLeft);
    EXPECT_EQ(alignment(1), Qt::AlignLeft);
    EXPECT_EQ(alignment(2), Qt::AlignRight) << "float";
    EXPECT_EQ(alignment(3), Qt::AlignRight) << "integer";
    EXPECT_EQ(cell(m, 2, 0), QStringLiteral("P3"));
    EXPECT_EQ(cell(m, 2, 2), QStringLiteral("4.5"));

    // Widths the user set survive the rows being replaced by a post, even
    // where the window gave one.
    g->setColumnWidth(0, 150);
    productos.edit();
    productos.fieldByName(QStringLiteral("descripcion")).setAsString(QStringLiteral("Tornillo"));
    productos.post();
    EXPECT_EQ(cell(m, 0, 1), QStringLiteral("Tornillo"));
    EXPECT_EQ(g->columnWidth(0), 150);
    EXPECT_EQ(g->columnWidth(2), 90);
}

TEST_F(DataGridTest, CurrencyFieldsShowInTheWorkstationsFormat)
{
    DatasetModel model;
    model.setDataSource(&source);
    productos.open();
    productos.fieldByName(QStringLiteral("precio")).setCurrency(true);
    productos.refresh();
    EXPECT_EQ(cell(model, 2, 3), QLocale::system().toCurrencyString(4.5)) << "precio, currency";
    EXPECT_EQ(cell(model, 2, 3), QStringLiteral("$4.50")) << "the test workstation's Mexican pesos";
    EXPECT_EQ(cell(model, 2, 4), QStringLiteral("3")) << "cantidad, 3.000 as the workstation writes it";

    productos.fieldByName(QStringLiteral("precio")).setCurrency(false);
    EXPECT_EQ(cell(model, 2, 3), QStringLiteral("4.5"));
}

TEST_F(DataGridTest, SelectionIsTheDatasetsCurrentRowBothWays)
{
    DataGrid* g = grid();
    showActive();
    productos.open();
    EXPECT_EQ(selectedRows(*g), std::vector<int>({0}));

    click(*g, 2);
    EXPECT_EQ(productos.currentIndex(), 2);
    EXPECT_EQ(selectedRows(*g), std::vector<int>({2}));
    g->setFocus();
    QTest::keyClick(g, Qt::Key_Down);
    EXPECT_EQ(productos.currentIndex(), 3);
    QTest::keyClick(g, Qt::Key_End, Qt::ControlModifier);
    EXPECT_EQ(productos.currentIndex(), 29);
    EXPECT_EQ(selectedRows(*g), std::vector<int>({29}));

    // The row is selected at once; the grid scrolls to it before the next
    // paint, once however many moves came before.
    productos.first();
    EXPECT_EQ(selectedRows(*g), std::vector<int>({0}));
    QCoreApplication::processEvents();
    EXPECT_TRUE(visible(*g, 0));
    QSignalSpy scrolled(g->verticalScrollBar(), &QScrollBar::valueChanged);
    while (!productos.eof())
        productos.next();
    EXPECT_EQ(selectedRows(*g), std::vector<int>({29}));
    EXPECT_EQ(g->currentIndex().row(), 29);
    EXPECT_EQ(scrolled.count(), 0);
    QCoreApplication::processEvents();
    EXPECT_TRUE(visible(*g, 29)) << "scrolled to the row";
    EXPECT_FALSE(visible(*g, 0));
    EXPECT_EQ(scrolled.count(), 1) << "a walk over every row scrolls once";

    // Clicking the row being edited keeps the edit; a posted insert is selected.
    productos.edit();
    click(*g, 29, 2);
    EXPECT_EQ(productos.state(), Dataset::State::Edit);
    productos.cancel();
    productos.insert();
    for (const char* f : {"cve_prod", "descripcion", "precio", "cantidad", "cve_empresa"})
        productos.fieldByName(QString::fromUtf8(f)).setAsString(QStringLiteral("9"));
    productos.post();
    EXPECT_EQ(selectedRows(*g), std::vector<int>({30}));

    // Never edited in place.
    QTest::mouseDClick(g->viewport(), Qt::LeftButton, {}, g->visualRect(g->model()->index(30, 1)).center());
    EXPECT_EQ(g->viewport()->findChild<QLineEdit*>(), nullptr) << "no cell editor";
    EXPECT_FALSE(g->model()->flags(g->model()->index(30, 1)) & Qt::ItemIsEditable);
    EXPECT_TRUE(boxes.boxes().empty());
}

TEST_F(DataGridTest, ARefusedCompletionKeepsTheDatasetsRowSelected)
{
    DataGrid* g = grid();
    showActive();
    productos.open();
    productos.fieldByName(QStringLiteral("descripcion")).setRequired(true);
    productos.moveTo(1);
    productos.edit();
    productos.fieldByName(QStringLiteral("descripcion")).setAsString(QString());

    click(*g, 4);
    QTest::keyClick(g, Qt::Key_Down);
    EXPECT_EQ(boxTexts(), std::vector<std::string>(2, "Field 'descripcion' must have a value"));
    EXPECT_EQ(productos.currentIndex(), 1);
    EXPECT_EQ(productos.state(), Dataset::State::Edit);
    EXPECT_EQ(selectedRows(*g), std::vector<int>({1}));
    EXPECT_EQ(g->currentIndex().row(), 1);

    // Put right, the same click posts and moves.
    boxes.clear();
    productos.fieldByName(QStringLiteral("descripcion")).setAsString(QStringLiteral("Arandela"));
    click(*g, 4);
    EXPECT_TRUE(boxes.boxes().empty());
    EXPECT_EQ(scalar("SELECT descripcion FROM productos WHERE id = 2"), "Arandela");
    EXPECT_EQ(productos.currentIndex(), 4);
    EXPECT_EQ(selectedRows(*g), std::vector<int>({4}));
}

TEST_F(DataGridTest, EditedRowShowsItsPendingValuesUntilCancelled)
{
    DatasetModel model;
    model.setDataSource(&source);
    productos.open();
    productos.moveTo(2);
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    productos.edit();
    productos.fieldByName(QStringLiteral("cve_prod")).setAsString(QStringLiteral("X3"));
    ASSERT_GE(changed.count(), 1);
    EXPECT_EQ(changed.last().at(0).toModelIndex().row(), 2);
    EXPECT_EQ(cell(model, 2, 1), QStringLiteral("X3"));
    EXPECT_EQ(cell(model, 3, 1), QStringLiteral("P4"));

    changed.clear();
    productos.cancel();
    ASSERT_GE(changed.count(), 1) << "the view hears of the values going back";
    EXPECT_EQ(changed.last().at(0).toModelIndex().row(), 2);
    EXPECT_EQ(cell(model, 2, 1), QStringLiteral("P3"));
}

// A hundred thousand rows: replacing the rows and going to the last one
// work, and no row is measured one by one (rows keep one height).
TEST_F(DataGridTest, HundredThousandRows)
{
    sql.exec("DELETE FROM productos");
    products(100000);
    productos.open();

    DataGrid* g = grid();
    showActive();
    productos.refresh();
    productos.last();
    QCoreApplication::processEvents(); // paints
    EXPECT_NE(g->verticalHeader()->sectionResizeMode(0), QHeaderView::ResizeToContents);

    EXPECT_EQ(g->model()->rowCount(), 100000);
    EXPECT_EQ(selectedRows(*g), std::vector<int>({99999}));
    EXPECT_TRUE(visible(*g, 99999));
    EXPECT_EQ(cell(*g->model(), 99999, 1), QStringLiteral("P100000"));
    click(*g, 99997);
    EXPECT_EQ(productos.fieldByName(QStringLiteral("cve_prod")).asString(), QStringLiteral("P99998"));
}

} // namespace

namespace {

// Rows replaced under the same columns change in place: a detail of one row
// following its master, as the inventory's company and supplier grids do at
// every keystroke, removes and inserts no row; a result of fewer or more
// rows removes or inserts only those beyond the rows both have.
TEST_F(DataGridTest, RowsReplacedInPlaceFollowingTheMaster)
{
    Table master(db1, QStringLiteral("master"));
    master.setTableName(QStringLiteral("productos"));
    DataSource masterSource;
    masterSource.setDataset(&master);
    productos.setMaster(&masterSource, QStringLiteral("id=id"));
    DataGrid* g = grid();
    showActive();
    master.open();
    productos.open();
    ASSERT_EQ(g->model()->rowCount(), 1);

    QSignalSpy removed(g->model(), &QAbstractItemModel::rowsRemoved);
    QSignalSpy inserted(g->model(), &QAbstractItemModel::rowsInserted);
    QSignalSpy changed(g->model(), &QAbstractItemModel::dataChanged);
    QSignalSpy reset(g->model(), &QAbstractItemModel::modelReset);
    master.moveTo(6);
    EXPECT_EQ(cell(*g->model(), 0, 1), QStringLiteral("P7"));
    EXPECT_EQ(selectedRows(*g), std::vector<int>({0}));
    EXPECT_EQ(removed.count() + inserted.count() + reset.count(), 0);
    ASSERT_GE(changed.count(), 1);
    EXPECT_EQ(changed.last().at(0).toModelIndex(), g->model()->index(0, 0));
    EXPECT_EQ(changed.last().at(1).toModelIndex().row(), 0);

    // Without a master: every product, then fewer of them, then more.
    productos.setMaster(nullptr, QString());
    ASSERT_EQ(g->model()->rowCount(), 30);
    removed.clear();
    inserted.clear();
    sql.exec("DELETE FROM productos WHERE id > 20");
    productos.last();
    productos.refresh();
    ASSERT_EQ(g->model()->rowCount(), 20);
    ASSERT_EQ(removed.count(), 1);
    EXPECT_EQ(removed.first().at(1).toInt(), 20);
    EXPECT_EQ(removed.first().at(2).toInt(), 29);
    EXPECT_EQ(inserted.count(), 0);
    EXPECT_EQ(selectedRows(*g), std::vector<int>({productos.currentIndex()}));
    EXPECT_EQ(cell(*g->model(), 19, 1), QStringLiteral("P20"));

    removed.clear();
    sql.exec("INSERT INTO productos (id, cve_prod, descripcion, precio, cantidad, cve_empresa) "
             "SELECT seq, CONCAT('P', seq), 'x', 1, 1, 'E1' FROM seq_21_to_25");
    productos.refresh();
    ASSERT_EQ(g->model()->rowCount(), 25);
    ASSERT_EQ(inserted.count(), 1);
    EXPECT_EQ(inserted.first().at(1).toInt(), 20);
    EXPECT_EQ(inserted.first().at(2).toInt(), 24);
    EXPECT_EQ(removed.count(), 0);
    EXPECT_EQ(cell(*g->model(), 24, 1), QStringLiteral("P25"));
    QCoreApplication::processEvents();
    EXPECT_TRUE(visible(*g, productos.currentIndex()));
    EXPECT_TRUE(boxes.boxes().empty());
}

} // namespace

namespace {

// The widths a window gives were drawn for a narrower font than the one in
// use: a column is never laid out narrower than its title as the header
// measures it (its font made bold, the section's margins), whether the
// width is the window's, the default or one kept over a re-layout, and it
// grows again with a larger font. A width wider than the title stays.
TEST_F(DataGridTest, ColumnsAreAtLeastAsWideAsTheirTitles)
{
    DataGrid* g = grid();
    QHeaderView* header = g->horizontalHeader();
    const auto titleFits = [&](int c) { return g->columnWidth(c) >= header->sectionSizeHint(c); };
    showActive();
    productos.open();

    // Kept over closing and opening (every visible field, no window widths).
    g->setColumnWidth(1, 10);
    g->setColumnWidth(2, 260);
    productos.close();
    productos.open();
    EXPECT_TRUE(titleFits(1)) << "cve_prod: " << g->columnWidth(1) << " < " << header->sectionSizeHint(1);
    EXPECT_EQ(g->columnWidth(2), 260);

    g->setColumns({{QStringLiteral("cve_prod"), QStringLiteral("Nombre de la Maquina"), 30},
                   {QStringLiteral("descripcion"), QStringLiteral("IP"), 60},
                   {QStringLiteral("precio"), QStringLiteral("Fecha de Ingreso y de salida del sistema"), 0}});
    ASSERT_GT(header->sectionSizeHint(0), 30);
    ASSERT_GT(header->sectionSizeHint(2), header->defaultSectionSize());
    EXPECT_TRUE(titleFits(0));
    ASSERT_LT(header->sectionSizeHint(1), 60);
    EXPECT_EQ(g->columnWidth(1), 60) << "wider than its title: as the window gives it";
    EXPECT_TRUE(titleFits(2)) << "the default width";

    // A larger font, for the application and then the header alone.
    const QFont standard = QApplication::font();
    struct Restore {
        QFont font;
        ~Restore() { QApplication::setFont(font); }
    } restore{standard};
    const auto scaled = [&](double factor) {
        QFont font = standard;
        if (font.pointSizeF() > 0)
            font.setPointSizeF(font.pointSizeF() * factor);
        else
            font.setPixelSize(int(font.pixelSize() * factor));
        return font;
    };
    const int before = g->columnWidth(0);
    QApplication::setFont(scaled(1.5));
    QCoreApplication::processEvents(); // the windows hear of it from the event loop
    EXPECT_GT(g->columnWidth(0), before);
    EXPECT_TRUE(titleFits(0));
    EXPECT_TRUE(titleFits(2));
    header->setFont(scaled(4));
    EXPECT_TRUE(titleFits(0));
    EXPECT_TRUE(titleFits(2));
    ASSERT_GT(header->sectionSizeHint(1), 60) << "\"IP\" now needs more than its 60";
    EXPECT_TRUE(titleFits(1));

    // The rows replaced under the same columns keep them fitted.
    productos.refresh();
    for (int c = 0; c < 3; ++c)
        EXPECT_TRUE(titleFits(c)) << c;
}

// The titles show bold while a row is selected. A detail emptied by its
// master's new row and filled again when that row is cancelled (the
// inventory's supplier grid behind a product entry window) has its header
// on the screen as the header draws itself now, not half of it left over.
TEST_F(DataGridTest, HeaderRepaintedWhenTheSelectionComesAndGoes)
{
    Table master(db1, QStringLiteral("master"));
    master.setTableName(QStringLiteral("productos"));
    DataSource masterSource;
    masterSource.setDataset(&master);
    productos.setMaster(&masterSource, QStringLiteral("id=id"));
    DataGrid* g = grid();
    g->setColumns({{QStringLiteral("descripcion"), QStringLiteral("Proveedor"), 200}});
    QHeaderView* header = g->horizontalHeader();
    showActive();
    master.open();
    productos.open();

    // What the window shows of the header, against the header drawn afresh.
    const auto onScreen = [&] {
        QCoreApplication::processEvents();
        const QRect r(header->mapTo(&window, QPoint(0, 0)), header->size());
        return window.screen()->grabWindow(window.winId(), r.x(), r.y(), r.width(), r.height()).toImage();
    };
    const auto drawn = [&] { return header->grab().toImage(); };
    const QImage bold = onScreen();
    EXPECT_EQ(bold, drawn().convertToFormat(bold.format())) << "the detail's row opened: bold titles";

    master.insert();
    ASSERT_EQ(g->model()->rowCount(), 0);
    const QImage plain = onScreen();
    EXPECT_EQ(plain, drawn().convertToFormat(plain.format())) << "no row selected: plain titles";

    master.cancel();
    ASSERT_EQ(selectedRows(*g), std::vector<int>({0}));
    const QImage again = onScreen();
    EXPECT_EQ(again, drawn().convertToFormat(again.format())) << "the row back: bold titles";
    EXPECT_NE(plain, again);
}

// The search field has the focus, the grid shows the current row: it reads
// in the colours of a focused grid's selection, not in the faint grey the
// Windows style's palette gives a grid without the focus, and stays so when
// the application's palette changes.
TEST_F(DataGridTest, TheCurrentRowReadsAsWellWithoutTheFocus)
{
    const struct PaletteBack {
        QPalette saved = QApplication::palette();
        ~PaletteBack() { QApplication::setPalette(saved); }
    } back;
    QPalette faint = back.saved;
    faint.setColor(QPalette::Active, QPalette::Highlight, QColor(0, 120, 215));
    faint.setColor(QPalette::Active, QPalette::HighlightedText, Qt::white);
    faint.setColor(QPalette::Inactive, QPalette::Highlight, QColor(240, 240, 240));
    faint.setColor(QPalette::Inactive, QPalette::HighlightedText, Qt::black);
    QApplication::setPalette(faint);
    auto* search = add(new QLineEdit);
    DataGrid* g = grid();
    g->setColumns({{QStringLiteral("descripcion"), QStringLiteral("Descripción"), 200}});
    showActive();
    productos.open();
    productos.next();
    productos.next();
    search->setFocus();
    QCoreApplication::processEvents();
    ASSERT_TRUE(search->hasFocus());
    ASSERT_FALSE(g->hasFocus());

    const auto rowColour = [&](int row) {
        const QImage shown = g->viewport()->grab().toImage();
        const QRect cell = g->visualRect(g->model()->index(row, 0));
        return shown.pixelColor(cell.left() + 2, cell.top() + 2);
    };
    EXPECT_EQ(rowColour(2), QColor(0, 120, 215));
    EXPECT_NE(rowColour(1), QColor(0, 120, 215)) << "another row";
    EXPECT_EQ(g->palette().color(QPalette::Inactive, QPalette::HighlightedText), QColor(Qt::white));

    faint.setColor(QPalette::Active, QPalette::Highlight, QColor(200, 30, 30));
    QApplication::setPalette(faint);
    QCoreApplication::processEvents();
    EXPECT_EQ(rowColour(2), QColor(200, 30, 30)) << "the application's palette changed";
    EXPECT_EQ(g->palette().color(QPalette::Inactive, QPalette::Base), faint.color(QPalette::Inactive, QPalette::Base));
}

} // namespace
