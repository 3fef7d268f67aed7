// The customer, supplier and bank account windows against the real server,
// opened from the main menu: what a new-record window saves and drops, what
// a browse window saves and reads again, the customer checks in both
// customer windows, closing while editing, and the customer and bank
// windows' own behaviour (lookups kept between edits, another customer
// selected while editing, balances in money format).
#include "catalog_fixture.h"

#include "datatext.h"
#include "field.h"

#include <QClipboard>
#include <QComboBox>
#include <QGuiApplication>
#include <QLabel>
#include <QPointer>

#include <functional>

using nubora::data::Dataset;
using nubora::test::part;
using nubora::widgets::Box;
using nubora::widgets::BoxIcon;
using nubora::widgets::DataEdit;
using nubora::widgets::DataGrid;
using nubora::widgets::LookupList;

namespace {

const Box kNoName{"Debe de Tener un Nombre este Cliente", "Nombre de Cliente no Valido!", BoxIcon::Warning};
const Box kNoCompany{"Los Clientes deben Pertenecer a Una Empresa, Veifique!", "Empresa no Valida!", BoxIcon::Warning};

const char* const kCustomerColumns[] = {"cve_empresa", "nombre",      "pais", "direccion", "cp",
                                        "edo",         "cve_cliente", "rfc",  nullptr};
const char* const kSupplierColumns[] = {"cve_prov", "nombre", "direccion", "rfc", "detalle", nullptr};
const char* const kBankColumns[] = {"nombre", "cuenta", "cve_banco", "saldo_inicial", "saldo_final", nullptr};

// What a user does in a window, by the names of its parts.
void click(const QWidget* w, const char* button)
{
    QTest::mouseClick(part<QPushButton>(w, button), Qt::LeftButton);
    nubora::test::settle();
}

void type(const QWidget* w, const char* edit, const QString& text)
{
    nubora::test::retype(part<QLineEdit>(w, edit), text);
}

void choose(const QWidget* w, const char* list, const QString& key)
{
    nubora::test::choose(part<LookupList>(w, list), key);
}

// Closes the window by its frame's close box.
void closeWindow(QWidget* w)
{
    w->parentWidget()->close();
    nubora::test::settle();
}

void clickRow(const QWidget* w, int row)
{
    auto* grid = part<DataGrid>(w, "DBGrid1");
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->visualRect(grid->model()->index(row, 0)).center());
    nubora::test::settle();
}

class RecordsTest : public nubora::test::CatalogTest {
protected:
    RecordsTest()
    {
        for (const char* table : {"clientes", "bancos", "paises"})
            sql.exec(std::string("DELETE FROM ") + table);
        sql.exec("INSERT INTO paises (nombre) VALUES ('México'), ('Guatemala'), ('Perú')");
        // Three of each, in id order.
        sql.exec("INSERT INTO clientes (cve_empresa, nombre, pais, cve_cliente) VALUES "
                 "('EMP01', 'Ana Peña', 'México', 'C1'), ('EMP02', 'Beto Ruiz', 'Guatemala', 'C2'), "
                 "('EMP01', 'Carla Núñez', 'Perú', 'C3')");
        sql.exec("DELETE FROM proveedores");
        sql.exec("INSERT INTO proveedores (cve_prov, nombre, detalle) VALUES "
                 "('P1', 'Aceites Sur', 'aceite'), ('P2', 'Bebidas Norte', 'refrescos'), "
                 "('P3', 'Cafés Altos', 'café')");
        sql.exec("INSERT INTO bancos (nombre, cuenta, cve_banco, saldo_inicial, saldo_final) VALUES "
                 "('Banco Uno', '111', 'B1', 150000, 1234.5), ('Banco Dos', '222', 'B2', 10, 20), "
                 "('Banco Tres', '333', 'B3', 0, -5.25)");
    }

    // The working window that the menu command 'action' opened.
    QWidget* openFromMenu(const char* action)
    {
        const int before = openWindows();
        part<QAction>(main.get(), action)->trigger();
        settle();
        const auto windows = main->mdiArea()->subWindowList(QMdiArea::CreationOrder);
        if (int(windows.size()) != before + 1) {
            ADD_FAILURE() << action << " opened no window";
            return nullptr;
        }
        return windows.back()->widget();
    }

    // A closed form goes first, its frame after it.
    int openWindows() const
    {
        settle();
        settle();
        return int(main->mdiArea()->subWindowList().size());
    }

    static QString focusName()
    {
        QWidget* w = QApplication::focusWidget();
        return w ? w->objectName() : QStringLiteral("(none)");
    }

    // Rows of 'table' in id order, each as its columns joined by "|", NULL
    // as "NULL", balances in cents (1234.50 whatever the column's type).
    std::vector<std::string> stored(const char* table, const char* const* columns)
    {
        std::string list;
        for (const char* const* c = columns; *c; ++c) {
            const std::string column = *c;
            const std::string value = column.rfind("saldo_", 0) == 0 ? nubora::test::money(column) : column;
            list += std::string(list.empty() ? "" : ", ") + "IFNULL(" + value + ", 'NULL')";
        }
        std::vector<std::string> rows;
        for (const auto& row : sql.rows("SELECT CONCAT_WS('|', " + list + ") FROM " + table + " ORDER BY id"))
            rows.push_back(row.at(0).value_or("?"));
        return rows;
    }

    std::string count(const char* table) { return scalar(std::string("SELECT COUNT(*) FROM ") + table); }

    // The server refuses every write to 'table' (it is hidden under
    // another name) until showTable() gives it back; the fixture gives it
    // back at the end too.
    void hideTable(const std::string& table)
    {
        sql.exec("RENAME TABLE " + table + " TO " + table + "_oculta");
        hidden.push_back(table);
    }
    void showTable()
    {
        for (const std::string& table : hidden)
            sql.exec("RENAME TABLE " + table + "_oculta TO " + table);
        hidden.clear();
    }
    ~RecordsTest() override { showTable(); }

    std::vector<std::string> hidden;
};

// ---- new-record windows -------------------------------------------------

struct NewRecordCase {
    const char* name;
    const char* action;
    const char* table;
    const char* const* columns;
    std::function<void(QWidget*)> fill;
    const char* stored; // the new row, untouched columns NULL
};

std::vector<NewRecordCase> newRecordCases()
{
    return {
        {"customer", "Saldosporcliente1", "clientes", kCustomerColumns,
         [](QWidget* w) {
             type(w, "DBEdit1", "Ñandú Gómez");
             type(w, "DBEdit3", "Calle 5 <b>&amp; 'x'");
             type(w, "DBEdit6", "CLI9");
             choose(w, "caja", "EMP02");
             choose(w, "dbpais", "Perú");
         },
         "EMP02|Ñandú Gómez|Perú|Calle 5 <b>&amp; 'x'|NULL|NULL|CLI9|NULL"},
        {"supplier", "AltasoCOnsultas1", "proveedores", kSupplierColumns,
         [](QWidget* w) {
             type(w, "DBEdit1", "P9");
             type(w, "DBEdit2", "O'Brien\\'; DROP TABLE proveedores; --");
             type(w, "DBEdit5", "¿Qué?");
         },
         "P9|O'Brien\\'; DROP TABLE proveedores; --|NULL|NULL|¿Qué?"},
        {"empty supplier", "AltasoCOnsultas1", "proveedores", kSupplierColumns, [](QWidget*) {},
         "NULL|NULL|NULL|NULL|NULL"},
        {"bank account", "CargosoABonos1", "bancos", kBankColumns,
         [](QWidget* w) {
             type(w, "DBEdit1", "Banco Ñ");
             type(w, "DBEdit4", "1234.5");
         },
         "Banco Ñ|NULL|NULL|1234.50|NULL"},
    };
}

TEST_F(RecordsTest, ANewRecordIsSavedAndItsWindowCloses)
{
    for (const NewRecordCase& c : newRecordCases()) {
        SCOPED_TRACE(c.name);
        const auto before = stored(c.table, c.columns);
        QWidget* w = openFromMenu(c.action);
        ASSERT_NE(w, nullptr);
        EXPECT_EQ(part<Dataset>(w, "t1")->state(), Dataset::State::Insert);
        EXPECT_EQ(focusName(), "DBEdit1");
        c.fill(w);
        click(w, "Button1");
        EXPECT_EQ(openWindows(), 0);
        auto after = stored(c.table, c.columns);
        ASSERT_EQ(after.size(), before.size() + 1);
        EXPECT_EQ(after.back(), c.stored);
        after.pop_back();
        EXPECT_EQ(after, before);
        EXPECT_TRUE(boxes.boxes().empty());
    }
}

// "Aceptar" whose answer does not come: the server stores the row after
// nubora gave up (a trigger waits on a row this test holds locked). The
// box says so and the window stays; "Aceptar" again stores nothing twice.
TEST_F(RecordsTest, ANewRecordWhoseAnswerWasLostIsStoredOnce)
{
    auto holder = nubora::test::TestDatabase::instance().connect();
    sql.exec("CREATE TABLE cerrojo (n INT)");
    sql.exec("INSERT INTO cerrojo VALUES (0)");
    for (const char* table : {"clientes", "proveedores", "bancos"})
        sql.exec(std::string("CREATE TRIGGER ") + table + "_espera BEFORE INSERT ON " + table +
                 " FOR EACH ROW UPDATE cerrojo SET n = n + 1");
    // The session starts again with a short wait for answers.
    main->connection().setReadTimeout(2);
    auto* qx = part<nubora::data::Query>(main.get(), "qx");
    qx->setSql("select connection_id() as c");
    qx->open();
    const std::string session = qx->fieldByName("c").asString().toStdString();
    qx->close();
    sql.exec("KILL CONNECTION " + session);
    qx->setSql("select 1 as c");
    EXPECT_FALSE(nubora::test::errorOf([&] { qx->open(); }).empty()); // lost; the next one reconnects
    qx->open();
    qx->close();

    for (const NewRecordCase& c : newRecordCases()) {
        SCOPED_TRACE(c.name);
        const auto before = stored(c.table, c.columns);
        QWidget* w = openFromMenu(c.action);
        ASSERT_NE(w, nullptr);
        c.fill(w);
        holder.exec("BEGIN");
        holder.exec("UPDATE cerrojo SET n = 0");
        boxes.clear();
        click(w, "Button1");
        ASSERT_EQ(boxes.boxes().size(), 1u);
        EXPECT_EQ(boxes.boxes()[0].icon, BoxIcon::Error);
        EXPECT_EQ(openWindows(), 1);
        holder.exec("COMMIT"); // the row the server had is stored now, once its thread goes on
        (void)QTest::qWaitFor([&] { return stored(c.table, c.columns).size() == before.size() + 1; }, 5000);
        EXPECT_EQ(stored(c.table, c.columns).size(), before.size() + 1);

        boxes.clear();
        click(w, "Button1");
        EXPECT_TRUE(boxes.boxes().empty()) << testing::PrintToString(boxes.boxes());
        EXPECT_EQ(openWindows(), 0);
        auto after = stored(c.table, c.columns);
        ASSERT_EQ(after.size(), before.size() + 1);
        EXPECT_EQ(after.back(), c.stored);
    }
    for (const char* table : {"clientes", "proveedores", "bancos"})
        sql.exec(std::string("DROP TRIGGER ") + table + "_espera");
    sql.exec("DROP TABLE cerrojo");
}

TEST_F(RecordsTest, ANewRecordIsDroppedByCancelarAndByClosing)
{
    for (const NewRecordCase& c : newRecordCases()) {
        for (const bool byCancelar : {true, false}) {
            SCOPED_TRACE(std::string(c.name) + (byCancelar ? ", Cancelar" : ", close box"));
            const auto before = stored(c.table, c.columns);
            QWidget* w = openFromMenu(c.action);
            ASSERT_NE(w, nullptr);
            c.fill(w);
            if (byCancelar)
                click(w, "Button2");
            else {
                closeWindow(w);
            }
            EXPECT_EQ(openWindows(), 0);
            EXPECT_EQ(stored(c.table, c.columns), before);
        }
    }
    EXPECT_TRUE(boxes.boxes().empty());
}

// The server refuses the row (its table is away): the box, the window and
// the typed row stay; once the table is back the same "Aceptar" saves it.
TEST_F(RecordsTest, ARefusedNewRecordStaysTypedUntilItIsSaved)
{
    for (const NewRecordCase& c : newRecordCases()) {
        if (std::string(c.name) == "empty supplier")
            continue;
        SCOPED_TRACE(c.name);
        const auto before = stored(c.table, c.columns);
        QPointer<QWidget> w = openFromMenu(c.action);
        ASSERT_TRUE(w);
        c.fill(w);
        const std::string table = c.table;
        sql.exec("RENAME TABLE " + table + " TO " + table + "_away");
        boxes.clear();
        click(w, "Button1");
        sql.exec("RENAME TABLE " + table + "_away TO " + table);
        ASSERT_EQ(boxes.boxes().size(), 1u);
        EXPECT_EQ(boxes.boxes()[0].icon, BoxIcon::Error);
        EXPECT_TRUE(boxes.boxes()[0].text.startsWith("t1: ")) << boxes.boxes()[0].text.toStdString();
        ASSERT_TRUE(w);
        EXPECT_EQ(part<Dataset>(w, "t1")->state(), Dataset::State::Insert);
        EXPECT_EQ(stored(c.table, c.columns), before);

        click(w, "Button1");
        EXPECT_FALSE(w);
        const auto after = stored(c.table, c.columns);
        ASSERT_EQ(after.size(), before.size() + 1);
        EXPECT_EQ(after.back(), c.stored);
        boxes.clear();
    }
}

// ---- the customer checks, in both customer windows ------------------------

struct CustomerCheckCase {
    const char* name;
    QString typedName;
    const char* company; // nullptr: none chosen
    const char* country;
    std::optional<Box> box;
    const char* focus; // "name" for the window's name edit
};

TEST_F(RecordsTest, TheCustomerChecksRefuseBeforeAnythingIsWritten)
{
    const Box conversion{"Invalid variant type conversion", QApplication::applicationDisplayName(), BoxIcon::Error};
    const CustomerCheckCase cases[] = {
        {"no name", "", "EMP01", "Perú", kNoName, "name"},
        {"no company", "Dora", nullptr, "Perú", kNoCompany, "caja"},
        {"no country", "Dora", "EMP01", nullptr, conversion, nullptr},
        {"blanks are a name", "   ", "EMP02", "México", std::nullopt, nullptr},
    };
    struct Window {
        const char* action;
        const char* nameEdit;
        const char* aceptar;
        const char* editButton; // nullptr: the new row starts at once
    };
    for (const Window& window : {Window{"Saldosporcliente1", "DBEdit1", "Button1", nullptr},
                                 Window{"Cobranza1", "DBEdit9", "acepta", "Button1"}}) {
        for (const CustomerCheckCase& c : cases) {
            SCOPED_TRACE(std::string(window.action) + ": " + c.name);
            const auto before = stored("clientes", kCustomerColumns);
            QPointer<QWidget> w = openFromMenu(window.action);
            ASSERT_TRUE(w);
            if (window.editButton)
                click(w, window.editButton);
            const auto* t1 = part<Dataset>(w, "t1");
            const Dataset::State editing = t1->state();
            ASSERT_NE(editing, Dataset::State::Browse);
            type(w, window.nameEdit, c.typedName);
            if (c.company)
                choose(w, "caja", c.company);
            if (c.country)
                choose(w, "dbpais", c.country);
            boxes.clear();
            click(w, window.aceptar);
            if (c.box) {
                ASSERT_EQ(boxes.boxes().size(), 1u);
                EXPECT_EQ(boxes.boxes()[0], *c.box);
                if (c.focus) {
                    EXPECT_EQ(focusName(), std::string(c.focus) == "name" ? window.nameEdit : c.focus);
                }
                EXPECT_EQ(stored("clientes", kCustomerColumns), before);
                ASSERT_TRUE(w);
                EXPECT_EQ(t1->state(), editing);
                EXPECT_TRUE(part<QWidget>(w, window.nameEdit)->isVisible());
                if (window.editButton)
                    click(w, "Button3");
                closeWindow(w);
            } else {
                EXPECT_TRUE(boxes.boxes().empty());
                // The new customer, or the one edited: the last.
                const std::string row = stored("clientes", kCustomerColumns).back();
                EXPECT_NE(row.find("|   |"), std::string::npos) << row;
                if (w) {
                    closeWindow(w);
                }
            }
            EXPECT_EQ(openWindows(), 0);
        }
    }
}

// ---- browse-and-edit windows --------------------------------------------

struct BrowseCase {
    const char* name;
    const char* action;
    const char* table;
    const char* const* columns;
    const char* editButton;
    const char* nameEdit;
    const char* aceptar;
    const char* cancelar;
    const char* panel;
    std::function<void(QWidget*)> choices; // what "Aceptar" needs besides the name
    bool listEndsOnLast;                   // the list read again stands on its last row
    bool closingSaves;                     // closing while editing saves what was typed
};

std::vector<BrowseCase> browseCases()
{
    return {
        {"customers", "Cobranza1", "clientes", kCustomerColumns, "Button1", "DBEdit9", "acepta", "Button3", "Panel3",
         [](QWidget* w) {
             choose(w, "caja", "EMP02");
             choose(w, "dbpais", "México");
         },
         true, true},
        {"suppliers", "ConsultarProveedores1", "proveedores", kSupplierColumns, "Button1", "DBEdit2", "Button3",
         "Button4", "Panel3", [](QWidget*) {}, false, false},
        {"bank accounts", "Consultarsaldos1", "bancos", kBankColumns, "Button1", "DBEdit1", "Button2", "Button3",
         "Panel2", [](QWidget*) {}, false, true},
    };
}

int nameColumn(const char* const* columns)
{
    for (int i = 0; columns[i]; ++i)
        if (std::string(columns[i]) == "nombre")
            return i;
    return -1;
}

std::string withName(const std::string& row, int column, const std::string& name)
{
    std::vector<std::string> parts;
    size_t start = 0;
    for (size_t bar; (bar = row.find('|', start)) != std::string::npos; start = bar + 1)
        parts.push_back(row.substr(start, bar - start));
    parts.push_back(row.substr(start));
    parts[size_t(column)] = name;
    std::string joined;
    for (const auto& p : parts)
        joined += (joined.empty() ? "" : "|") + p;
    return joined;
}

TEST_F(RecordsTest, AnEditIsSavedAndTheListReadAgain)
{
    for (const BrowseCase& c : browseCases()) {
        SCOPED_TRACE(c.name);
        auto expected = stored(c.table, c.columns);
        QWidget* w = openFromMenu(c.action);
        ASSERT_NE(w, nullptr);
        auto* q1 = part<Dataset>(w, "q1");
        auto* t1 = part<Dataset>(w, "t1");
        EXPECT_FALSE(part<QWidget>(w, c.panel)->isVisible());
        EXPECT_EQ(q1->currentIndex(), c.listEndsOnLast ? 2 : 0);

        clickRow(w, 1);
        click(w, c.editButton);
        EXPECT_TRUE(part<QWidget>(w, c.panel)->isVisible());
        EXPECT_EQ(t1->state(), Dataset::State::Edit);
        type(w, c.nameEdit, "Nombre Nuevo ñ");
        c.choices(w);
        click(w, c.aceptar);
        EXPECT_TRUE(boxes.boxes().empty());
        EXPECT_FALSE(part<QWidget>(w, c.panel)->isVisible());
        EXPECT_TRUE(part<QWidget>(w, c.editButton)->isVisible());
        EXPECT_EQ(t1->state(), Dataset::State::Browse);

        expected[1] = withName(expected[1], nameColumn(c.columns), "Nombre Nuevo ñ");
        if (std::string(c.name) == "customers")
            expected[1] = "EMP02|Nombre Nuevo ñ|México|NULL|NULL|NULL|C2|NULL";
        EXPECT_EQ(stored(c.table, c.columns), expected);
        // The list read again, on its first or last row, t1 with it.
        EXPECT_EQ(q1->currentIndex(), c.listEndsOnLast ? 2 : 0);
        EXPECT_EQ(t1->fieldByName("id").asString(), q1->fieldByName("id").asString());
        const auto* grid = part<DataGrid>(w, "DBGrid1");
        const int column = std::string(c.name) == "suppliers" ? 1 : 0;
        EXPECT_EQ(grid->model()->index(1, column).data().toString(), "Nombre Nuevo ñ");
        closeWindow(w);
    }
}

// The server refuses the save (the table is away): the box, and the window
// stays editing with what was typed; once the table is back "Aceptar" saves.
TEST_F(RecordsTest, ARefusedEditStaysTypedUntilItIsSaved)
{
    for (const BrowseCase& c : browseCases()) {
        SCOPED_TRACE(c.name);
        const auto before = stored(c.table, c.columns);
        QWidget* w = openFromMenu(c.action);
        ASSERT_NE(w, nullptr);
        clickRow(w, 0);
        click(w, c.editButton);
        type(w, c.nameEdit, "Pendiente");
        c.choices(w);
        const std::string table = c.table;
        sql.exec("RENAME TABLE " + table + " TO " + table + "_away");
        boxes.clear();
        click(w, c.aceptar);
        sql.exec("RENAME TABLE " + table + "_away TO " + table);
        ASSERT_EQ(boxes.boxes().size(), 1u);
        EXPECT_TRUE(boxes.boxes()[0].text.startsWith("t1: ")) << boxes.boxes()[0].text.toStdString();
        EXPECT_TRUE(part<QWidget>(w, c.panel)->isVisible());
        EXPECT_EQ(part<Dataset>(w, "t1")->state(), Dataset::State::Edit);
        EXPECT_EQ(part<QLineEdit>(w, c.nameEdit)->text(), "Pendiente");
        EXPECT_EQ(stored(c.table, c.columns), before);

        boxes.clear();
        click(w, c.aceptar);
        EXPECT_TRUE(boxes.boxes().empty());
        EXPECT_FALSE(part<QWidget>(w, c.panel)->isVisible());
        EXPECT_EQ(scalar("SELECT nombre FROM " + table + " ORDER BY id LIMIT 1"), "Pendiente");
        closeWindow(w);
    }
}

TEST_F(RecordsTest, CancelarGivesTheStoredValuesBack)
{
    for (const BrowseCase& c : browseCases()) {
        SCOPED_TRACE(c.name);
        const auto before = stored(c.table, c.columns);
        QWidget* w = openFromMenu(c.action);
        ASSERT_NE(w, nullptr);
        click(w, c.editButton);
        const QString name = part<QLineEdit>(w, c.nameEdit)->text();
        type(w, c.nameEdit, "Otro");
        click(w, c.cancelar);
        EXPECT_FALSE(part<QWidget>(w, c.panel)->isVisible());
        EXPECT_TRUE(part<QWidget>(w, c.editButton)->isVisible());
        EXPECT_EQ(part<Dataset>(w, "t1")->state(), Dataset::State::Browse);
        EXPECT_EQ(part<QLineEdit>(w, c.nameEdit)->text(), name);
        EXPECT_EQ(stored(c.table, c.columns), before);
        closeWindow(w);
    }
    EXPECT_TRUE(boxes.boxes().empty());
}

TEST_F(RecordsTest, AnEmptyTableStartsAnInsertFromTheEditButton)
{
    for (const BrowseCase& c : browseCases()) {
        SCOPED_TRACE(c.name);
        sql.exec(std::string("DELETE FROM ") + c.table);
        QWidget* w = openFromMenu(c.action);
        ASSERT_NE(w, nullptr);
        click(w, c.editButton);
        EXPECT_EQ(part<Dataset>(w, "t1")->state(), Dataset::State::Insert);
        type(w, c.nameEdit, "Primero");
        c.choices(w);
        click(w, c.aceptar);
        EXPECT_TRUE(boxes.boxes().empty());
        const auto rows = stored(c.table, c.columns);
        ASSERT_EQ(rows.size(), 1u);
        EXPECT_NE(rows[0].find("Primero"), std::string::npos);
        EXPECT_EQ(part<Dataset>(w, "q1")->recordCount(), 1);
        closeWindow(w);
    }
}

// Customers and bank accounts save what was typed (the list closes first
// and completes the edit, without the customer checks); suppliers drop it.
TEST_F(RecordsTest, ClosingWhileEditingSavesOrDropsAsEachWindowDoes)
{
    for (const BrowseCase& c : browseCases()) {
        SCOPED_TRACE(c.name);
        auto expected = stored(c.table, c.columns);
        QWidget* w = openFromMenu(c.action);
        ASSERT_NE(w, nullptr);
        clickRow(w, 0);
        click(w, c.editButton);
        type(w, c.nameEdit, "Cerrado");
        closeWindow(w);
        EXPECT_EQ(openWindows(), 0);
        if (c.closingSaves)
            expected[0] = withName(expected[0], nameColumn(c.columns), "Cerrado");
        EXPECT_EQ(stored(c.table, c.columns), expected);
    }
    EXPECT_TRUE(boxes.boxes().empty());
}

// The server refuses the save while an edit is typed, and the window is
// closed: a window whose close saves the edit cannot, shows the box and
// stays open with the edit; the next close, with the server taking it
// again, saves it and the window goes. The supplier window's close drops
// the edit and closes at once, as ever.
struct OutageCloseCase {
    const char* name;
    const char* action;
    const char* panel;
    const char* edit;
    const char* typed;
    const char* column; // of the first row, which is edited
    bool closingSaves;
};

TEST_F(RecordsTest, ACloseThatCannotSaveKeepsTheWindowAndTheEdit)
{
    const OutageCloseCase cases[] = {
        {"bank accounts", "Consultarsaldos1", "Panel2", "DBEdit5", "777.77", "bancos.saldo_final", true},
        {"customers", "Cobranza1", "Panel3", "DBEdit13", "Jalisco", "clientes.edo", true},
        {"suppliers", "ConsultarProveedores1", "Panel3", "DBEdit5", "cerrado", "proveedores.detalle", false},
    };
    for (const OutageCloseCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string column = c.column;
        const std::string table = column.substr(0, column.find('.'));
        const std::string first = "SELECT " + column + " FROM " + table + " ORDER BY id LIMIT 1";
        const std::string before = scalar(first);
        QPointer<QWidget> w = openFromMenu(c.action);
        ASSERT_TRUE(w);
        clickRow(w, 0);
        click(w, "Button1");
        type(w, c.edit, c.typed);
        hideTable(table);
        boxes.clear();
        closeWindow(w);
        if (!c.closingSaves) {
            showTable();
            EXPECT_TRUE(boxes.boxes().empty());
            EXPECT_FALSE(w);
            EXPECT_EQ(scalar(first), before);
            continue;
        }
        ASSERT_EQ(boxes.boxes().size(), 1u);
        EXPECT_EQ(boxes.boxes()[0].icon, BoxIcon::Error);
        EXPECT_TRUE(boxes.boxes()[0].text.startsWith("t1: ")) << boxes.boxes()[0].text.toStdString();
        ASSERT_TRUE(w) << "the close is refused";
        EXPECT_EQ(openWindows(), 1);
        EXPECT_TRUE(part<QWidget>(w, c.panel)->isVisible());
        EXPECT_EQ(part<Dataset>(w, "t1")->state(), Dataset::State::Edit);
        EXPECT_EQ(part<QLineEdit>(w, c.edit)->text(), c.typed);
        showTable();
        EXPECT_EQ(scalar(first), before);

        boxes.clear();
        closeWindow(w);
        EXPECT_TRUE(boxes.boxes().empty());
        EXPECT_FALSE(w);
        EXPECT_EQ(openWindows(), 0);
        EXPECT_EQ(scalar(first), c.typed);
    }
}

// Leaving the program ("Salir") closes the working windows first: one that
// cannot save its edit keeps the main window open too. The next "Salir",
// with the server taking the save again, saves the edit and ends the run.
TEST_F(RecordsTest, TheMainWindowStaysOpenWhileAWindowCannotSaveItsEdit)
{
    const std::string balance = "SELECT " + nubora::test::money("saldo_final") + " FROM bancos ORDER BY id LIMIT 1";
    QPointer<QWidget> suppliers = openFromMenu("ConsultarProveedores1");
    QPointer<QWidget> bank = openFromMenu("Consultarsaldos1");
    ASSERT_TRUE(suppliers && bank);
    clickRow(bank, 0);
    click(bank, "Button1");
    type(bank, "DBEdit5", "777.77");
    hideTable("bancos");
    boxes.clear();
    part<QAction>(main.get(), "Salir1")->trigger();
    settle();
    ASSERT_EQ(boxes.boxes().size(), 1u);
    EXPECT_TRUE(boxes.boxes()[0].text.startsWith("t1: ")) << boxes.boxes()[0].text.toStdString();
    EXPECT_TRUE(main->isVisible());
    EXPECT_FALSE(suppliers) << "a window with nothing to save closes";
    ASSERT_TRUE(bank);
    EXPECT_EQ(part<QLineEdit>(bank, "DBEdit5")->text(), "777.77");
    showTable();
    EXPECT_EQ(scalar(balance), "1234.50");

    boxes.clear();
    part<QAction>(main.get(), "Salir1")->trigger();
    settle();
    EXPECT_TRUE(boxes.boxes().empty());
    EXPECT_FALSE(main->isVisible());
    EXPECT_FALSE(bank);
    EXPECT_EQ(scalar(balance), "777.77");
}

// A row another workstation (here the test's own session) added after the
// window opened shows once the list is read again, and its edit updates it:
// it is never inserted a second time.
TEST_F(RecordsTest, ARowAddedElsewhereIsEditedNotAddedAgain)
{
    for (const BrowseCase& c : browseCases()) {
        SCOPED_TRACE(c.name);
        QWidget* w = openFromMenu(c.action);
        ASSERT_NE(w, nullptr);
        const std::string table = c.table;
        sql.exec("INSERT INTO " + table + " (nombre) VALUES ('De la otra caja')");
        const std::string id = scalar("SELECT MAX(id) FROM " + table);
        const std::string rows = count(c.table);
        // Cancelar reads nothing; "Aceptar" of an untouched edit reads the list again.
        click(w, c.editButton);
        c.choices(w);
        click(w, c.aceptar);
        auto* q1 = part<Dataset>(w, "q1");
        ASSERT_EQ(q1->recordCount(), 4);
        clickRow(w, 3);
        click(w, c.editButton);
        EXPECT_EQ(part<Dataset>(w, "t1")->state(), Dataset::State::Edit);
        EXPECT_EQ(part<QLineEdit>(w, c.nameEdit)->text(), "De la otra caja");
        type(w, c.nameEdit, "Corregido");
        c.choices(w);
        click(w, c.aceptar);
        EXPECT_TRUE(boxes.boxes().empty());
        EXPECT_EQ(count(c.table), rows);
        EXPECT_EQ(scalar("SELECT nombre FROM " + table + " WHERE id = " + id), "Corregido");
        closeWindow(w);
    }
}

// ---- the customer browse window -----------------------------------------

TEST_F(RecordsTest, AnotherCustomerSelectedWhileEditingCompletesTheEdit)
{
    QWidget* w = openFromMenu("Cobranza1");
    ASSERT_NE(w, nullptr);
    auto* t1 = part<Dataset>(w, "t1");
    clickRow(w, 0);
    click(w, "Button1");
    type(w, "DBEdit11", "Calle Sin Revisar 1");
    // Typed: saved as typed, no checks, no lookups written.
    clickRow(w, 1);
    EXPECT_EQ(stored("clientes", kCustomerColumns)[0], "EMP01|Ana Peña|México|Calle Sin Revisar 1|NULL|NULL|C1|NULL");
    EXPECT_EQ(t1->state(), Dataset::State::Browse);
    EXPECT_EQ(t1->fieldByName("nombre").asString(), "Beto Ruiz");
    EXPECT_TRUE(part<QWidget>(w, "Panel3")->isVisible());
    EXPECT_FALSE(part<QWidget>(w, "Button1")->isVisible());

    // Nothing typed: dropped, nothing written.
    const auto before = stored("clientes", kCustomerColumns);
    clickRow(w, 2);
    EXPECT_EQ(stored("clientes", kCustomerColumns), before);

    // A later "Aceptar" edits the customer now selected.
    choose(w, "caja", "EMP02");
    choose(w, "dbpais", "Guatemala");
    click(w, "acepta");
    EXPECT_EQ(stored("clientes", kCustomerColumns)[2], "EMP02|Carla Núñez|Guatemala|NULL|NULL|NULL|C3|NULL");
    EXPECT_TRUE(boxes.boxes().empty());
}

TEST_F(RecordsTest, TheLookupsKeepTheirChoiceFromOneEditToTheNext)
{
    QWidget* w = openFromMenu("Cobranza1");
    ASSERT_NE(w, nullptr);
    auto* caja = part<LookupList>(w, "caja");
    auto* dbpais = part<LookupList>(w, "dbpais");
    clickRow(w, 0);
    click(w, "Button1");
    // Empty at first, although the customer has both stored.
    EXPECT_TRUE(caja->text().isEmpty());
    EXPECT_TRUE(dbpais->text().isEmpty());
    EXPECT_EQ(part<QLineEdit>(w, "DBEdit16")->text(), "Abarrotes La Peña");
    choose(w, "caja", "EMP02");
    choose(w, "dbpais", "Perú");
    click(w, "acepta");

    clickRow(w, 1);
    click(w, "Button1");
    EXPECT_EQ(caja->text(), "Comercial del Norte");
    EXPECT_EQ(dbpais->text(), "Perú");
    // A country typed into the row's edit is replaced by the one chosen.
    type(w, "DBEdit10", "Narnia");
    click(w, "acepta");
    const auto rows = stored("clientes", kCustomerColumns);
    EXPECT_EQ(rows[0], "EMP02|Ana Peña|Perú|NULL|NULL|NULL|C1|NULL");
    EXPECT_EQ(rows[1], "EMP02|Beto Ruiz|Perú|NULL|NULL|NULL|C2|NULL");
    EXPECT_TRUE(boxes.boxes().empty());
}

TEST_F(RecordsTest, TheCustomerSearchBoxSearchesNothing)
{
    QWidget* w = openFromMenu("Cobranza1");
    ASSERT_NE(w, nullptr);
    EXPECT_TRUE(w->parentWidget()->isMaximized());
    auto* edit1 = part<QLineEdit>(w, "Edit1");
    auto* chooser = part<QComboBox>(w, "ComboBox1");
    EXPECT_EQ(edit1->text(), "Buscar Cliente");
    EXPECT_EQ(chooser->currentIndex(), -1);
    EXPECT_FALSE(chooser->isEditable());
    ASSERT_EQ(chooser->count(), 4);
    EXPECT_EQ(chooser->itemText(3), "cp");
    auto* q1 = part<Dataset>(w, "q1");
    QTest::keyClicks(edit1, "Beto");
    chooser->setCurrentIndex(0);
    settle();
    EXPECT_EQ(q1->recordCount(), 3);
    EXPECT_EQ(q1->currentIndex(), 2);
    QTest::mouseClick(edit1, Qt::LeftButton);
    EXPECT_EQ(edit1->text(), "");
    // The selected customer's data above the grid, display only.
    const auto* name = part<nubora::widgets::DataText>(w, "DBText1");
    EXPECT_EQ(name->text(), "Carla Núñez");
    EXPECT_EQ(name->textInteractionFlags(), Qt::NoTextInteraction);
    EXPECT_EQ(part<nubora::widgets::DataText>(w, "DBText8")->text(), "Abarrotes La Peña");
}

// ---- hostile input, in every window and edit ----------------------------

struct HostileWindow {
    const char* name;
    const char* action;
    const char* table;
    const char* editButton; // nullptr: a new-record window
    const char* aceptar;
    std::vector<std::pair<const char*, const char*>> texts; // edit, column
    std::function<void(QWidget*)> choices;
    const char* money; // an amount edit and its column, or nullptr
    const char* moneyColumn;
    const char* cancelar = nullptr; // a browse window whose close saves: its "Cancelar"
};

std::vector<HostileWindow> hostileWindows()
{
    const auto customerChoices = [](QWidget* w) {
        choose(w, "caja", "EMP01");
        choose(w, "dbpais", "Perú");
    };
    const std::vector<std::pair<const char*, const char*>> supplier = {{"DBEdit1", "cve_prov"},
                                                                       {"DBEdit2", "nombre"},
                                                                       {"DBEdit3", "direccion"},
                                                                       {"DBEdit4", "rfc"},
                                                                       {"DBEdit5", "detalle"}};
    const std::vector<std::pair<const char*, const char*>> bank = {
        {"DBEdit1", "nombre"}, {"DBEdit2", "cuenta"}, {"DBEdit3", "cve_banco"}};
    return {
        {"new customer",
         "Saldosporcliente1",
         "clientes",
         nullptr,
         "Button1",
         {{"DBEdit1", "nombre"},
          {"DBEdit3", "direccion"},
          {"DBEdit4", "cp"},
          {"DBEdit5", "edo"},
          {"DBEdit6", "cve_cliente"},
          {"DBEdit7", "rfc"}},
         customerChoices,
         nullptr,
         nullptr},
        {"customers",
         "Cobranza1",
         "clientes",
         "Button1",
         "acepta",
         {{"DBEdit9", "nombre"},
          {"DBEdit11", "direccion"},
          {"DBEdit12", "cp"},
          {"DBEdit13", "edo"},
          {"DBEdit14", "cve_cliente"},
          {"DBEdit15", "rfc"}},
         customerChoices,
         nullptr,
         nullptr,
         "Button3"},
        {"new supplier", "AltasoCOnsultas1", "proveedores", nullptr, "Button1", supplier, [](QWidget*) {}, nullptr,
         nullptr},
        {"suppliers", "ConsultarProveedores1", "proveedores", "Button1", "Button3", supplier, [](QWidget*) {}, nullptr,
         nullptr},
        {"new bank account", "CargosoABonos1", "bancos", nullptr, "Button1", bank, [](QWidget*) {}, "DBEdit4",
         "saldo_inicial"},
        {"bank accounts", "Consultarsaldos1", "bancos", "Button1", "Button2", bank, [](QWidget*) {}, "DBEdit5",
         "saldo_final", "Button3"},
    };
}

// Pastes 'text' over the whole of an edit, as a user would: the one way to
// put control characters into it.
void paste(const QWidget* w, const char* edit, const QString& text)
{
    auto* e = part<QLineEdit>(w, edit);
    QGuiApplication::clipboard()->setText(text);
    e->setFocus();
    e->selectAll();
    QTest::keyClick(e, Qt::Key_V, Qt::ControlModifier);
}

// Every text edit takes SQL metacharacters, control characters and a text
// far past its column's width: stored as typed, cut to the width. A NUL or
// a character latin1 lacks is refused with the field's name and nothing is
// stored. An amount with more decimals than cents is kept as its column
// keeps it (a DECIMAL rounds it to cents, a shop's DOUBLE keeps it whole)
// and shows, once saved, in cents.
TEST_F(RecordsTest, HostileInputIsStoredAsTypedOrRefusedByName)
{
    const QString hostile =
        QStringLiteral("O'Brien\\'; DROP TABLE clientes; -- \"`%_\t\x1b\x7f ñ€¿") + QString(300, u'x');
    const QString nul = QStringLiteral("Ana") + QChar(u'\0');
    for (const HostileWindow& c : hostileWindows()) {
        SCOPED_TRACE(c.name);
        const std::string table = c.table;
        // The row the window writes: a new one, or the first, edited.
        const auto row = [&](const std::string& column) {
            return QString::fromStdString(scalar("SELECT IFNULL(" + column + ", 'NULL') FROM " + table +
                                                 " ORDER BY id " + (c.editButton ? "ASC" : "DESC") + " LIMIT 1"));
        };
        const auto open = [&]() -> QPointer<QWidget> {
            QPointer<QWidget> w = openFromMenu(c.action);
            if (w && c.editButton) {
                clickRow(w, 0);
                click(w, c.editButton);
            }
            return w;
        };

        for (const auto& [refused, says] :
             {std::pair{nul, QStringLiteral("El campo '%1' no admite el carácter nulo (U+0000)")},
              std::pair{QStringLiteral("Ана"), QStringLiteral("El campo '%1' no admite el carácter 'А' (U+0410): la "
                                                              "base de datos solo guarda texto Latin-1")}}) {
            const std::string before = count(c.table) + row(c.texts[1].second).toStdString();
            QPointer<QWidget> w = open();
            ASSERT_TRUE(w);
            c.choices(w);
            paste(w, c.texts[1].first, refused);
            boxes.clear();
            click(w, c.aceptar);
            ASSERT_FALSE(boxes.boxes().empty());
            EXPECT_EQ(boxes.boxes().back().text, says.arg(QString::fromLatin1(c.texts[1].second)));
            ASSERT_TRUE(w);
            EXPECT_EQ(focusName(), c.texts[1].first);
            EXPECT_EQ(count(c.table) + row(c.texts[1].second).toStdString(), before);
            // A window whose close saves cannot save this either: it stays
            // open until the edit is given up.
            boxes.clear();
            closeWindow(w);
            if (c.cancelar) {
                ASSERT_TRUE(w);
                ASSERT_EQ(boxes.boxes().size(), 1u);
                EXPECT_EQ(boxes.boxes()[0].text, says.arg(QString::fromLatin1(c.texts[1].second)));
                click(w, c.cancelar);
                closeWindow(w);
            }
            EXPECT_FALSE(w);
            EXPECT_EQ(count(c.table) + row(c.texts[1].second).toStdString(), before);
            boxes.clear();
        }

        QPointer<QWidget> w = open();
        ASSERT_TRUE(w);
        std::vector<int> widths;
        for (const auto& [edit, column] : c.texts) {
            paste(w, edit, hostile);
            widths.push_back(part<DataEdit>(w, edit)->maxLength());
        }
        if (c.money)
            type(w, c.money, "1234.565");
        c.choices(w);
        click(w, c.aceptar);
        EXPECT_EQ(boxes.boxes(), std::vector<Box>{});
        for (size_t i = 0; i < c.texts.size(); ++i)
            EXPECT_EQ(row(c.texts[i].second), hostile.left(widths[i])) << c.texts[i].second;
        if (c.money) {
            EXPECT_EQ(row(nubora::test::money(c.moneyColumn)), "1234.57");
            if (w) {
                EXPECT_EQ(part<DataEdit>(w, c.money)->text(), nubora::data::moneyText(1234.57));
            }
        }
        if (w)
            closeWindow(w);
    }
}

// ---- the bank account browse window -------------------------------------

TEST_F(RecordsTest, BalancesShowAsMoneyAndAreEditedAsDigits)
{
    using nubora::data::moneyText;
    QWidget* w = openFromMenu("Consultarsaldos1");
    ASSERT_NE(w, nullptr);
    const auto* grid = part<DataGrid>(w, "DBGrid1");
    EXPECT_EQ(grid->model()->index(0, 3).data().toString(), moneyText(150000));
    EXPECT_EQ(grid->model()->index(2, 4).data().toString(), moneyText(-5.25));
    auto* saldo = part<DataEdit>(w, "DBEdit4");
    EXPECT_EQ(saldo->text(), moneyText(150000));

    click(w, "Button1");
    EXPECT_EQ(focusName(), "DBEdit1");
    EXPECT_EQ(saldo->text(), "150000.00");
    // A text that is no number is refused on leaving; the focus comes back.
    type(w, "DBEdit4", "12,5");
    boxes.clear();
    part<QLineEdit>(w, "DBEdit5")->setFocus();
    settle();
    ASSERT_EQ(boxes.boxes().size(), 1u);
    EXPECT_EQ(boxes.boxes()[0].text, "'12,5' is not a valid floating point value for field 'saldo_inicial'");
    EXPECT_EQ(focusName(), "DBEdit4");
    type(w, "DBEdit4", "99.5");
    // Pressed again while editing: the focus goes back to the name, the
    // edit goes on.
    click(w, "Button1");
    EXPECT_EQ(focusName(), "DBEdit1");
    EXPECT_EQ(part<Dataset>(w, "t1")->state(), Dataset::State::Edit);
    click(w, "Button2");
    EXPECT_EQ(stored("bancos", kBankColumns)[0], "Banco Uno|111|B1|99.50|1234.50");
    EXPECT_EQ(saldo->text(), moneyText(99.5));
    EXPECT_EQ(grid->model()->index(0, 3).data().toString(), moneyText(99.5));
}

} // namespace
