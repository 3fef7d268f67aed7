// The single-field controls, DataEdit and DataText, bound to products on the
// real server: what they show, how typing starts an edit and reaches the
// row, and where the focus goes when a value is refused.
#include "gui_fixture.h"

#include "dataedit.h"
#include "datasource.h"
#include "datatext.h"
#include "query.h"
#include "table.h"

#include <QClipboard>
#include <QContextMenuEvent>
#include <QLocale>
#include <QMenu>
#include <QSignalSpy>
#include <QStyle>

#include <functional>

using nubora::data::Dataset;
using nubora::data::DataSource;
using nubora::data::Field;
using nubora::data::Query;
using nubora::data::Table;
using nubora::test::errorOf;
using nubora::widgets::DataEdit;
using nubora::widgets::DataText;

namespace {

// Each test starts from two products and no companies, with the table still closed. The rows are
// written through the second session 'sql', while the controls read through db1, so a test can
// also play another workstation by changing rows behind the dataset's back.
class DataEditTest : public nubora::test::GuiTest {
protected:
    DataEditTest()
    {
        // The tests of this binary share one database and their posts stay in it, so the rows are
        // removed before each test.
        sql.exec("DELETE FROM productos");
        sql.exec("DELETE FROM empresas");
        sql.exec("INSERT INTO productos (id, cve_prod, descripcion, precio, cantidad, cve_empresa) VALUES "
                 "(1, 'P1', 'Tornillo', 12.50, 3, 'E1'), (2, 'P2', 'Tuerca', 1.25, 10, 'E1')");
        productos.setTableName(QStringLiteral("productos"));
        source.setDataset(&productos);
    }

    // Without 'from' the edit is bound to productos. The binding is made while the dataset may
    // still be closed, so the edit has to pick up its text when the dataset opens.
    DataEdit* edit(const char* field, DataSource* from = nullptr)
    {
        auto* e = add(new DataEdit);
        e->setObjectName(QString::fromUtf8(field));
        e->setDataSource(from ? from : &source);
        e->setDataField(QString::fromUtf8(field));
        return e;
    }
    Field& field(const char* name) { return productos.fieldByName(QString::fromUtf8(name)); }
    // Asks the database, not the dataset, so it shows only what a post has really written.
    std::string stored(const std::string& column, int id)
    {
        return scalar("SELECT " + column + " FROM productos WHERE id = " + std::to_string(id));
    }

    // Declared before 'source', which points at it, and so destroyed after it. The controls belong
    // to the base class's window and outlive both.
    Table productos{db1, QStringLiteral("productos")};
    DataSource source;
};

TEST_F(DataEditTest, EditAndTextShowTheCurrentRowAndFollowTheDataset)
{
    DataEdit* clave = edit("cve_prod");
    auto* descripcion = add(new DataText);
    descripcion->setDataSource(&source);
    descripcion->setDataField(QStringLiteral("descripcion"));
    EXPECT_EQ(clave->text(), QString()) << "closed";

    productos.open();
    EXPECT_EQ(clave->text(), QStringLiteral("P1"));
    EXPECT_EQ(descripcion->text(), QStringLiteral("Tornillo"));
    productos.next();
    EXPECT_EQ(clave->text(), QStringLiteral("P2"));
    EXPECT_EQ(descripcion->text(), QStringLiteral("Tuerca"));

    // A value assigned by the program shows; cancelling shows the row again.
    productos.edit();
    field("cve_prod").setAsString(QStringLiteral("P2-A"));
    // The tags must come back as plain characters, neither stripped nor escaped.
    field("descripcion").setAsString(QStringLiteral("Tuerca <b>M8</b>"));
    EXPECT_EQ(clave->text(), QStringLiteral("P2-A"));
    EXPECT_EQ(descripcion->text(), QStringLiteral("Tuerca <b>M8</b>"));
    productos.cancel();
    EXPECT_EQ(clave->text(), QStringLiteral("P2"));
    EXPECT_EQ(descripcion->text(), QStringLiteral("Tuerca"));

    // Rows replaced under the same current row.
    sql.exec("UPDATE productos SET cve_prod = 'P2-B' WHERE id = 2");
    // The position stays on id 2, so a control that updated only on a move would still show P2.
    productos.refresh();
    EXPECT_EQ(clave->text(), QStringLiteral("P2-B"));

    productos.close();
    EXPECT_EQ(clave->text(), QString());
    EXPECT_EQ(descripcion->text(), QString());

    // The source given another dataset, and a field the dataset lacks.
    Query ultimos(db1, QStringLiteral("ultimos"));
    // The descending order puts id 2 first, which is why the edit shows P2-B right after the
    // switch and not P1.
    ultimos.setSql(QStringLiteral("SELECT cve_prod, descripcion FROM productos ORDER BY id DESC"));
    ultimos.open();
    source.setDataset(&ultimos);
    EXPECT_EQ(clave->text(), QStringLiteral("P2-B"));
    // The query does not select precio: the edit goes empty and no box appears.
    clave->setDataField(QStringLiteral("precio"));
    EXPECT_EQ(clave->text(), QString());
    EXPECT_TRUE(boxes.boxes().empty());
}

TEST_F(DataEditTest, TypedTextReachesTheRowOnLeavingAndBeforeAPost)
{
    showActive();
    DataEdit* clave = edit("cve_prod");
    DataEdit* descripcion = edit("descripcion");
    DataEdit* precio = edit("precio");
    productos.open();

    descripcion->setFocus();
    QTest::keyClicks(descripcion, QStringLiteral(" largo"));
    EXPECT_EQ(productos.state(), Dataset::State::Edit) << "typing started the edit";
    EXPECT_EQ(field("descripcion").asString(), QStringLiteral("Tornillo")) << "not assigned while typing";

    clave->setFocus();
    EXPECT_EQ(field("descripcion").asString(), QStringLiteral("Tornillo largo")) << "assigned on leaving";

    // Passing through an edit without typing assigns nothing.
    QSignalSpy assigned(&productos, &Dataset::fieldChanged);
    precio->setFocus();
    clave->setFocus();
    // The dataset is still in Edit here, so a needless assignment would be accepted silently; only
    // the signal count gives it away.
    EXPECT_EQ(assigned.count(), 0);

    // Typed and not left: the post asks for it.
    QTest::keyClick(clave, Qt::Key_End);
    QTest::keyClicks(clave, QStringLiteral("X"));
    // The focus never left clave, so the X can reach the row only because the post collects it.
    productos.post();
    EXPECT_EQ(stored("cve_prod", 1), "P1X");
    EXPECT_EQ(stored("descripcion", 1), "Tornillo largo");
    EXPECT_EQ(clave->text(), QStringLiteral("P1X"));
    // After the post the text counts as the row's own again, no longer as typed.
    EXPECT_FALSE(clave->isModified());

    // The same through moving: completing the change asks for it too.
    QTest::keyClicks(clave, QStringLiteral("Y"));
    // Leaving a changed row posts it first: P1XY goes to id 1, and only then does the edit show
    // P2.
    productos.next();
    EXPECT_EQ(stored("cve_prod", 1), "P1XY");
    EXPECT_EQ(clave->text(), QStringLiteral("P2"));
    EXPECT_TRUE(boxes.boxes().empty());
}

// Another workstation changed the row after it was read: the first key
// starts the edit from the stored text. A key for the whole text replaces
// it; a key aimed at a place in the old text is not applied.
TEST_F(DataEditTest, TheFirstKeyMeetsTheStoredText)
{
    showActive();
    DataEdit* descripcion = edit("descripcion");
    DataEdit* clave = edit("cve_prod");
    productos.open();

    // productos has already read the row, so the edits still show Tornillo and P1 at this point.
    sql.exec("UPDATE productos SET descripcion = 'Tornillo M6', cve_prod = 'P1-A' WHERE id = 1");
    descripcion->setFocus();
    descripcion->selectAll();
    // The first key rereads the row, but the selection covered the whole text, so the key replaces
    // Tornillo M6 as it would have replaced Tornillo.
    QTest::keyClicks(descripcion, QStringLiteral("Perno"));
    EXPECT_EQ(descripcion->text(), QStringLiteral("Perno"));
    // Nothing was typed here; the reread took in the whole row. The post therefore keeps P1-A and
    // does not write the old P1 back.
    EXPECT_EQ(clave->text(), QStringLiteral("P1-A"));
    productos.post();
    EXPECT_EQ(stored("descripcion", 1), "Perno");
    EXPECT_EQ(stored("cve_prod", 1), "P1-A");

    sql.exec("UPDATE productos SET cve_prod = 'P1-B' WHERE id = 1");
    clave->setFocus();
    QTest::keyClick(clave, Qt::Key_End);
    // End put the cursor behind P1-A. This X starts the edit, the text turns into P1-B, and the X
    // is dropped because its place was in the old text.
    QTest::keyClicks(clave, QStringLiteral("X"));
    EXPECT_EQ(productos.state(), Dataset::State::Edit);
    EXPECT_EQ(clave->text(), QStringLiteral("P1-B"));
    // Now the text on screen is the stored one, so the same key is applied and gives P1-BX.
    QTest::keyClicks(clave, QStringLiteral("X"));
    productos.post();
    EXPECT_EQ(stored("cve_prod", 1), "P1-BX");
    EXPECT_TRUE(boxes.boxes().empty());
}

TEST_F(DataEditTest, TypingIntoAnEmptyTableStartsAnInsert)
{
    Table empresas(db1, QStringLiteral("empresas"));
    empresas.setTableName(QStringLiteral("empresas"));
    DataSource empresasSource(&empresas);
    DataEdit* clave = edit("cve_empresa", &empresasSource);
    DataEdit* nombre = edit("nombre", &empresasSource);
    empresas.open();

    // The window is never shown in this test, so no focus change assigns the text; E9 and the name
    // both wait in their edits until the post asks for them.
    QTest::keyClicks(clave, QStringLiteral("E9"));
    EXPECT_EQ(empresas.state(), Dataset::State::Insert);
    type(nombre, QStringLiteral("Mueblería Sol"));
    empresas.post();
    EXPECT_EQ(sql.rows("SELECT cve_empresa, nombre FROM empresas"),
              std::vector<nubora::test::Row>({{"E9", "Mueblería Sol"}}));
}

// Each way of changing the text: on an editable row it starts the edit and
// changes the text; where the row cannot be edited it changes nothing and
// shows no box.
TEST_F(DataEditTest, KeysThatChangeTheTextStartAnEditOrAreSwallowed)
{
    // Used by the two ways that paste; it differs from Tornillo, so a paste is sure to show.
    QGuiApplication::clipboard()->setText(QStringLiteral("pegado"));
    const auto contextMenu = [](const char* entry) {
        // Returns a function, so that one helper serves several menu entries in the list below.
        return [entry](DataEdit* e) {
            QContextMenuEvent event(QContextMenuEvent::Keyboard, QPoint(2, 2), e->mapToGlobal(QPoint(2, 2)));
            QApplication::sendEvent(e, &event);
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            // A failed ASSERT leaves only this lambda; the checks after the change still run.
            ASSERT_NE(menu, nullptr);
            // Looked up by object name, so the language of the labels does not matter.
            QAction* action = menu->findChild<QAction*>(QString::fromUtf8(entry));
            ASSERT_NE(action, nullptr) << entry;
            // Triggering a disabled entry does nothing, which is just what an edit that may not
            // change should show.
            action->trigger();
            // Closed so that the next round finds its own menu as the active popup.
            menu->close();
        };
    };
    const std::vector<std::pair<const char*, std::function<void(DataEdit*)>>> ways = {
        {"printable text", [](DataEdit* e) { QTest::keyClicks(e, QStringLiteral("z")); }},
        {"Backspace", [](DataEdit* e) { QTest::keyClick(e, Qt::Key_Backspace); }},
        {"Delete",
         [](DataEdit* e) {
             // Delete takes the character after the cursor, so the cursor must not stand at the
             // end.
             QTest::keyClick(e, Qt::Key_Home);
             QTest::keyClick(e, Qt::Key_Delete);
         }},
        {"paste", [](DataEdit* e) { QTest::keyClick(e, Qt::Key_V, Qt::ControlModifier); }},
        {"cut",
         [](DataEdit* e) {
             // Cutting needs a selection; the menu's delete below does too.
             e->selectAll();
             QTest::keyClick(e, Qt::Key_X, Qt::ControlModifier);
         }},
        {"menu paste", contextMenu("edit-paste")},
        {"menu delete",
         [contextMenu](DataEdit* e) {
             e->selectAll();
             contextMenu("edit-delete")(e);
         }},
    };

    Query consulta(db1, QStringLiteral("consulta"));
    consulta.setSql(QStringLiteral("SELECT * FROM productos ORDER BY id"));
    consulta.open();
    DataSource consultaSource(&consulta);
    DataEdit* enTabla = edit("descripcion");
    DataEdit* enConsulta = edit("descripcion", &consultaSource);
    // Shares productos with the editable edit, so a key that slipped through here would put that
    // table into Edit, which the state check in the loop catches.
    DataEdit* soloLectura = edit("cve_prod");
    soloLectura->setReadOnly(true);
    Table cerrada(db1, QStringLiteral("cerrada"));
    cerrada.setTableName(QStringLiteral("productos"));
    DataSource cerradaSource(&cerrada);
    // Its table is never opened, so this edit stays empty throughout.
    DataEdit* enCerrada = edit("descripcion", &cerradaSource);
    showActive();
    productos.open();

    for (const auto& [name, change] : ways) {
        SCOPED_TRACE(name);
        enTabla->setFocus();
        change(enTabla);
        EXPECT_EQ(productos.state(), Dataset::State::Edit);
        EXPECT_NE(enTabla->text(), QStringLiteral("Tornillo"));
        // Puts the row back, so that each way starts from Tornillo and a dataset in Browse.
        productos.cancel();
        EXPECT_EQ(enTabla->text(), QStringLiteral("Tornillo"));

        for (DataEdit* e : {enConsulta, soloLectura, enCerrada}) {
            // Of these three only the read-only edit is bound to 'source', which is how the label
            // tells it apart.
            SCOPED_TRACE(e->dataSource() == &source ? "read-only edit" : e == enConsulta ? "query" : "closed");
            const QString before = e->text();
            e->setFocus();
            change(e);
            EXPECT_EQ(e->text(), before);
        }
        EXPECT_EQ(productos.state(), Dataset::State::Browse);
        EXPECT_EQ(consulta.state(), Dataset::State::Browse);
    }
    EXPECT_EQ(enCerrada->text(), QString());
    EXPECT_TRUE(boxes.boxes().empty());
}

TEST_F(DataEditTest, StringFieldsTakeNoMoreThanTheirWidth)
{
    // 32767 is QLineEdit's own default, meaning that number fields set no limit.
    const std::vector<std::pair<const char*, int>> widths = {
        {"cve_prod", 20}, {"descripcion", 60}, {"cve_empresa", 10}, {"precio", 32767}, {"id", 32767}};
    std::vector<DataEdit*> edits;
    edits.reserve(widths.size());
    for (const auto& [name, width] : widths)
        edits.push_back(edit(name));
    // The edits were bound before this, so they must take their limits when the dataset opens.
    productos.open();
    for (size_t i = 0; i < widths.size(); ++i)
        EXPECT_EQ(edits[i]->maxLength(), widths[i].second) << widths[i].first;

    DataEdit* clave = edits[0];
    clave->selectAll();
    // Of the 25 sevens the first 20 fit; the last five are dropped while typing, so the post has
    // nothing too long to send.
    QTest::keyClicks(clave, QString(25, QLatin1Char('7')));
    EXPECT_EQ(clave->text(), QString(20, QLatin1Char('7')));
    productos.post();
    EXPECT_EQ(stored("cve_prod", 1), std::string(20, '7'));

    // Another dataset under the source, of other widths.
    Query corta(db1, QStringLiteral("corta"));
    // The cast makes the result column 4 wide under the same field name, so the edit has to drop
    // its earlier limit of 20.
    corta.setSql(QStringLiteral("SELECT CAST(cve_prod AS CHAR(4)) AS cve_prod FROM productos"));
    corta.open();
    source.setDataset(&corta);
    EXPECT_EQ(clave->maxLength(), 4);
}

TEST_F(DataEditTest, MaskedEditShowsTheMaskAndAssignsTheText)
{
    DataEdit* clave = edit("cve_prod");
    clave->setMasked(true);
    productos.open();
    // The mask character depends on the style and platform, so the style is asked for it.
    const QChar mask(clave->style()->styleHint(QStyle::SH_LineEdit_PasswordCharacter, nullptr, clave));
    EXPECT_EQ(clave->displayText(), QString(2, mask));
    // Two more keys make four mask characters on screen, while the row receives P1s3 itself.
    QTest::keyClicks(clave, QStringLiteral("s3"));
    EXPECT_EQ(clave->displayText(), QString(4, mask));
    productos.post();
    EXPECT_EQ(stored("cve_prod", 1), "P1s3");
    clave->setMasked(false);
    EXPECT_EQ(clave->displayText(), QStringLiteral("P1s3"));
}

// A workstation in Spain: a decimal comma, "." between thousands, euros.
TEST_F(DataEditTest, NumbersShowAndAreTypedAsTheWorkstationWritesThem)
{
    struct Locale {
        // Initialized before the constructor body runs, so it holds the previous default, and the
        // destructor restores that even when a failed ASSERT ends the test early.
        QLocale before;
        Locale() { QLocale::setDefault(QLocale(QStringLiteral("es_ES"))); }
        ~Locale() { QLocale::setDefault(before); }
    } spain;
    const QString euro = QChar(0x00A0) + QStringLiteral("€");
    sql.exec("UPDATE productos SET precio = 1234.50, cantidad = 2.5 WHERE id = 1");
    showActive();
    DataEdit* clave = edit("cve_prod");
    DataEdit* precio = edit("precio");
    DataEdit* cantidad = edit("cantidad");
    auto* existencias = add(new DataText);
    existencias->setDataSource(&source);
    existencias->setDataField(QStringLiteral("cantidad"));
    productos.open();
    field("precio").setCurrency(true);
    // The edits showed the row before the currency flag was set; the refresh makes them show it
    // again.
    productos.refresh();
    // Spanish groups digits only from five on: 1234,50 has no point, while 12500 below reads
    // 12.500.
    EXPECT_EQ(precio->text(), "1234,50" + euro);
    EXPECT_EQ(cantidad->text(), QStringLiteral("2,5"));
    EXPECT_EQ(existencias->text(), QStringLiteral("2,5"));

    precio->setFocus();
    EXPECT_EQ(precio->text(), QStringLiteral("1234,50")) << "plain digits while typed into";
    precio->selectAll();
    QTest::keyClicks(precio, QStringLiteral("1.234,75 "));
    // keyClicks() handles only ASCII characters, so the euro sign is sent as a key press carrying
    // its own text.
    QKeyEvent euroKey(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QStringLiteral("€"));
    QApplication::sendEvent(precio, &euroKey);
    EXPECT_EQ(precio->text(), QStringLiteral("1.234,75 €")) << "typed as it is shown";
    // Leaving precio assigns what was typed: the point, the space and the euro sign fall away, and
    // 1234.75 is stored.
    cantidad->setFocus();
    cantidad->selectAll();
    QTest::keyClicks(cantidad, QStringLiteral("12.500"));
    clave->setFocus();
    productos.post();
    EXPECT_TRUE(boxes.boxes().empty());
    EXPECT_EQ(stored("precio", 1), "1234.75");
    EXPECT_EQ(stored("cantidad", 1), "12500.000") << "\".\" between thousands";
    EXPECT_EQ(precio->text(), "1234,75" + euro);
    EXPECT_EQ(cantidad->text(), QStringLiteral("12.500"));
    EXPECT_EQ(existencias->text(), QStringLiteral("12.500"));

    // A decimal point is not this workstation's: refused, not misread.
    cantidad->setFocus();
    cantidad->selectAll();
    // The point separates thousands here and must be followed by three digits. Merely skipping it
    // would turn 2.5 into 25, so the value is refused.
    QTest::keyClicks(cantidad, QStringLiteral("2.5"));
    clave->setFocus();
    // Lets events queued by the focus change run, so that a box they raise is recorded before the
    // check.
    QCoreApplication::processEvents();
    EXPECT_EQ(boxTexts(), std::vector<std::string>({"'2.5' is not a valid floating point value for field 'cantidad'"}));
    // asString() keeps the server's form, with a decimal point and three decimals, whatever the
    // locale of the edit.
    EXPECT_EQ(field("cantidad").asString(), QStringLiteral("12500.000"));
}

TEST_F(DataEditTest, ANonNumberInAFloatFieldBringsTheFocusBack)
{
    showActive();
    DataEdit* precio = edit("precio");
    DataEdit* clave = edit("cve_prod");
    productos.open();

    precio->setFocus();
    precio->selectAll();
    QTest::keyClicks(precio, QStringLiteral("doce"));
    QWidget* focusWhileBoxOpen = nullptr;
    // Runs while the box counts as open, to prove that the focus is back in precio by then and not
    // only after the box is closed.
    boxes.onBox([&](const nubora::widgets::Box&) { focusWhileBoxOpen = QApplication::focusWidget(); });
    clave->setFocus();
    QCoreApplication::processEvents();

    const std::string refused = "'doce' is not a valid floating point value for field 'precio'";
    EXPECT_EQ(boxTexts(), std::vector<std::string>({refused}));
    ASSERT_FALSE(boxes.boxes().empty());
    EXPECT_EQ(boxes.boxes()[0].icon, nubora::widgets::BoxIcon::Error);
    EXPECT_EQ(focusWhileBoxOpen, precio);
    EXPECT_EQ(QApplication::focusWidget(), precio);
    // The refused text stays and is selected, so the next key replaces it.
    EXPECT_EQ(precio->selectedText(), QStringLiteral("doce"));
    EXPECT_EQ(field("precio").asString(), QStringLiteral("12.50")) << "the row keeps its value";

    // Still there when the window posts: the post stops, with one box from
    // the post's caller and none left over from leaving.
    boxes.clear();
    // The refusal leaves post() as an exception, whose text errorOf returns; showing it is up to
    // the caller.
    EXPECT_EQ(errorOf([&] { productos.post(); }), refused);
    QCoreApplication::processEvents();
    EXPECT_TRUE(boxes.boxes().empty());
    // The edit stays open, so the value can be corrected and posted again, as happens next.
    EXPECT_EQ(productos.state(), Dataset::State::Edit);
    EXPECT_EQ(stored("precio", 1), "12.50");

    precio->selectAll();
    // The point is a decimal sign here, since this test runs under the Mexican locale set up for
    // the whole binary.
    QTest::keyClicks(precio, QStringLiteral("13.5"));
    clave->setFocus();
    productos.post();
    EXPECT_EQ(stored("precio", 1), "13.50");
    EXPECT_EQ(precio->text(), QStringLiteral("13.5")); // the stored 13.50, as the workstation writes it
    EXPECT_TRUE(boxes.boxes().empty());

    // Left because it goes out of sight (its window closing): no box over
    // a window that is gone, and the row keeps its value, as the server
    // stored it when the edit started.
    precio->setFocus();
    precio->selectAll();
    QTest::keyClicks(precio, QStringLiteral("catorce"));
    // Hiding takes the focus away as well, the same loss of focus that raised the box above.
    precio->hide();
    QCoreApplication::processEvents();
    EXPECT_TRUE(boxes.boxes().empty());
    EXPECT_EQ(field("precio").asString(), QStringLiteral("13.50"));
}

TEST_F(DataEditTest, APostThatFindsARequiredFieldEmptyFocusesItsEdit)
{
    showActive();
    DataEdit* clave = edit("cve_prod");
    DataEdit* descripcion = edit("descripcion");
    productos.open();
    field("descripcion").setRequired(true);

    descripcion->setFocus();
    descripcion->selectAll();
    // Leaves the edit empty. Moving on to clave is not refused: a missing value is checked only by
    // the post.
    QTest::keyClick(descripcion, Qt::Key_Backspace);
    clave->setFocus();
    QTest::keyClicks(clave, QStringLiteral("-9"));
    // The post first collects the text waiting in clave, then finds descripcion empty, so the
    // focus jumps from the edit being typed into to the one at fault.
    EXPECT_EQ(errorOf([&] { productos.post(); }), "Field 'descripcion' must have a value");
    EXPECT_EQ(QApplication::focusWidget(), descripcion);
    EXPECT_EQ(field("cve_prod").asString(), QStringLiteral("P1-9")) << "the text typed was assigned first";
    // The failed post wrote nothing: P1-9 is in the dataset's row only, and the server still has
    // P1.
    EXPECT_EQ(stored("cve_prod", 1), "P1");
}

} // namespace
