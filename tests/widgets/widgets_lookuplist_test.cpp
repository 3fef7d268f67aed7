// LookupList over companies on the real server: its own choice, the texts
// it gives, and a list dataset whose rows change under it.
#include "gui_fixture.h"

#include "datasource.h"
#include "lookuplist.h"
#include "query.h"

#include <QSignalSpy>

using nubora::data::Dataset;
using nubora::data::DataSource;
using nubora::data::Query;
using nubora::test::errorOf;
using nubora::widgets::LookupList;

namespace {

// Each test starts from three fixed companies in an open list dataset, with a LookupList reading
// it through a DataSource and cve_empresa as its key. Tests change the table through sql, which
// the list is expected to show only after empresas is refreshed or reopened.
class LookupListTest : public nubora::test::GuiTest {
protected:
    LookupListTest()
    {
        // Rows already in the table would clash with the fixed ids 1 to 3 or add texts that
        // items() does not expect.
        sql.exec("DELETE FROM empresas");
        sql.exec("INSERT INTO empresas (id, cve_empresa, nombre) VALUES "
                 "(1, 'E1', 'Abarrotes Lupita'), (2, 'E2', 'Ferretería Don Chuy'), (3, 'E3', 'Papelería Sol')");
        empresas.setSql(QStringLiteral("SELECT id, cve_empresa, nombre FROM empresas ORDER BY id"));
        empresas.open();
        caja = add(new LookupList);
        caja->setListSource(&source);
        // No list field is set, yet the tests expect the values of nombre as texts until one of
        // them calls setListField.
        caja->setKeyField(QStringLiteral("cve_empresa"));
    }

    QStringList items() const
    {
        QStringList texts;
        for (int i = 0; i < caja->count(); ++i)
            texts.push_back(caja->itemText(i));
        return texts;
    }

    // Declared before source, which takes its address: members are built in this order and
    // destroyed in reverse.
    Query empresas{db1, QStringLiteral("empresas")};
    DataSource source{&empresas};
    LookupList* caja = nullptr;
};

TEST_F(LookupListTest, StartsWithNothingChosen)
{
    EXPECT_EQ(items(), QStringList({"Abarrotes Lupita", "Ferretería Don Chuy", "Papelería Sol"}));
    EXPECT_EQ(caja->currentIndex(), -1);
    EXPECT_TRUE(caja->keyValue().isNull());
    EXPECT_EQ(caja->text(), QString());
    EXPECT_EQ(caja->currentText(), QString());
    // Without a choice text() is empty, but keyText() throws, since a null key has no text form.
    EXPECT_EQ(errorOf([&] { caja->keyText(); }), "Invalid variant type conversion");
    EXPECT_FALSE(caja->isEditable());
}

TEST_F(LookupListTest, TheUsersChoiceAndTheWindowsChoiceLeaveTheListDatasetAlone)
{
    // Parks the dataset on its last row, index 2, before the spies exist. The choices below pick
    // other rows, so a list that moved its dataset would be caught.
    empresas.last();
    QSignalSpy changed(caja, &LookupList::choiceChanged);
    QSignalSpy moved(&empresas, &Dataset::currentRowChanged);

    caja->setFocus();
    // From index -1 the first Down lands on row 0, key E1; the second lands on E2.
    QTest::keyClick(caja, Qt::Key_Down);
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(caja->keyValue(), QVariant(QStringLiteral("E1")));
    EXPECT_EQ(caja->keyText(), QStringLiteral("E1"));
    EXPECT_EQ(caja->text(), QStringLiteral("Abarrotes Lupita"));
    QTest::keyClick(caja, Qt::Key_Down);
    EXPECT_EQ(changed.count(), 2);
    EXPECT_EQ(caja->keyText(), QStringLiteral("E2"));
    EXPECT_EQ(caja->text(), QStringLiteral("Ferretería Don Chuy"));

    // The window sets and clears the choice: no signal of the user's.
    caja->setKeyValue(QStringLiteral("E3"));
    EXPECT_EQ(caja->text(), QStringLiteral("Papelería Sol"));
    EXPECT_EQ(caja->currentText(), QStringLiteral("Papelería Sol"));
    caja->setKeyValue(QStringLiteral("E7"));
    EXPECT_EQ(caja->text(), QString()) << "no row has that key";
    EXPECT_EQ(caja->keyText(), QStringLiteral("E7"));
    caja->clear();
    EXPECT_TRUE(caja->keyValue().isNull());
    EXPECT_EQ(caja->text(), QString());
    EXPECT_EQ(caja->count(), 3) << "the list stays";
    // Still the two key presses: both setKeyValue calls and clear() added nothing.
    EXPECT_EQ(changed.count(), 2);

    EXPECT_EQ(moved.count(), 0);
    EXPECT_EQ(empresas.currentIndex(), 2);
    EXPECT_EQ(empresas.state(), Dataset::State::Browse);
}

TEST_F(LookupListTest, RefillingKeepsTheKeyEvenWhenItsRowIsGone)
{
    caja->setKeyValue(QStringLiteral("E2"));
    sql.exec("UPDATE empresas SET nombre = 'Ferretería La Llave' WHERE id = 2");
    empresas.refresh();
    EXPECT_EQ(caja->text(), QStringLiteral("Ferretería La Llave"));

    sql.exec("DELETE FROM empresas WHERE id = 2");
    empresas.refresh();
    EXPECT_EQ(items(), QStringList({"Abarrotes Lupita", "Papelería Sol"}));
    EXPECT_EQ(caja->text(), QString());
    EXPECT_EQ(caja->currentIndex(), -1);
    EXPECT_EQ(caja->keyText(), QStringLiteral("E2"));

    // Closing empties the list but not the key, so E2 finds its row again once the dataset reopens
    // with it.
    empresas.close();
    EXPECT_EQ(caja->count(), 0);
    EXPECT_EQ(caja->keyText(), QStringLiteral("E2"));
    sql.exec("INSERT INTO empresas (id, cve_empresa, nombre) VALUES (2, 'E2', 'Ferretería Nueva')");
    empresas.open();
    EXPECT_EQ(caja->text(), QStringLiteral("Ferretería Nueva"));

    // Another dataset under the source, and another list field.
    Query paises(db1, QStringLiteral("paises"));
    // One literal row with the same key, E2, so the key held since the start of the test must find
    // its text here without being set again.
    paises.setSql(QStringLiteral("SELECT 'E2' AS cve_empresa, 'México' AS nombre, 'MX' AS corto"));
    paises.open();
    source.setDataset(&paises);
    EXPECT_EQ(caja->text(), QStringLiteral("México"));
    caja->setListField(QStringLiteral("corto"));
    EXPECT_EQ(caja->text(), QStringLiteral("MX"));
}

TEST_F(LookupListTest, AnIntegerKeyIsANumber)
{
    caja->setKeyField(QStringLiteral("id"));
    QTest::keyClick(caja, Qt::Key_Down);
    EXPECT_EQ(caja->keyValue().toLongLong(), 1);
    // The key keeps the column's 64-bit integer type instead of becoming text.
    EXPECT_EQ(caja->keyValue().typeId(), QMetaType::LongLong);
    caja->setKeyValue(3);
    EXPECT_EQ(caja->text(), QStringLiteral("Papelería Sol"));
    EXPECT_EQ(caja->keyText(), QStringLiteral("3"));
    // A key given as the string "2" must still match the row whose id is the number 2, as the
    // plain int 3 matched above.
    caja->setKeyValue(QStringLiteral("2"));
    EXPECT_EQ(caja->text(), QStringLiteral("Ferretería Don Chuy"));
}

} // namespace
