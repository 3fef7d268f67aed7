// What the catalog window tests share: a main window on the binary's own
// database (signed_in_main.h), a small catalog of products, companies and
// suppliers, the menu command that opens the inventory window, what a user
// does in the windows (also at a second workstation, another process), and
// a recorder in place of the modal boxes.
#pragma once

#include "boxprint.h"
#include "data_fixture.h"
#include "dataedit.h"
#include "datagrid.h"
#include "forms.h"
#include "lookuplist.h"
#include "menu.h"
#include "messagebox.h"
#include "parts.h"
#include "productwindow.h"
#include "qtprint.h"
#include "signed_in_main.h"
#include "uainventario.h"
#include "umain.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QTest>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace nubora::test {

// Products in id order (the order the server returns them). The texts hold
// the characters a search must take as text: a quote, a backslash, "%",
// "_" and "!".
inline constexpr const char* kCatalogSql[] = {
    "INSERT INTO empresas (cve_empresa, nombre, pais) VALUES "
    "('EMP01', 'Abarrotes La Peña', 'México'), ('EMP02', 'Comercial del Norte', 'Guatemala')",
    "INSERT INTO proveedores (cve_prov, nombre) VALUES "
    "('PRV01', 'Café de Altura'), ('PRV02', 'Lácteos del Valle')",
    "INSERT INTO productos (id, cve_prod, descripcion, precio, cantidad, cve_empresa, cve_prov) VALUES "
    "(1, 'CAF-1', 'Café molido 250 g', 62.50, 10, 'EMP01', 'PRV01'),"
    "(2, 'CAF-2', 'Café en grano 1 kg', 134.50, 5, 'EMP02', 'PRV02'),"
    "(3, 'AZU-1', 'Azúcar 100% caña', 30.00, 7, 'EMP01', NULL),"
    "(4, 'ACE-1', 'Aceite_vegetal 1 l', 45.00, 3, 'EMP02', 'PRV01'),"
    "(5, 'GAL-1', 'Galletas O''Hara', 20.00, 12, 'EMP01', 'PRV02'),"
    "(6, 'RUT-1', 'Ruta C:\\\\bodega', 1.00, 1, 'EMP02', 'PRV01'),"
    "(7, 'JAB-1', '¡Oferta! Jabón', 15.00, 9, 'EMP01', 'PRV01')",
};

// An amount of money as a number of cents, and a quantity in thousandths,
// whichever the column is: nubora's DECIMAL keeps them so, a shop's DOUBLE
// keeps what was typed ("1234.5" for 1234.50).
inline std::string money(const std::string& column) { return "CAST(" + column + " AS DECIMAL(14,2))"; }
inline std::string quantity(const std::string& column) { return "CAST(" + column + " AS DECIMAL(14,3))"; }

// The inventory window's parts, found by their names.
struct InventoryParts {
    QLineEdit* Edit1;
    QPushButton* Button1; // "Nuevo Producto"
    QPushButton* Button3; // "Editar Producto"
    widgets::DataGrid* DBGrid1;
    widgets::DataGrid* DBGrid2;
    widgets::DataGrid* DBGrid3;
    data::Query* q3;
    data::Table* t1;
};

inline InventoryParts parts(const Tainventario* w)
{
    return {part<QLineEdit>(w, "Edit1"),
            part<QPushButton>(w, "Button1"),
            part<QPushButton>(w, "Button3"),
            part<widgets::DataGrid>(w, "DBGrid1"),
            part<widgets::DataGrid>(w, "DBGrid2"),
            part<widgets::DataGrid>(w, "DBGrid3"),
            part<data::Query>(w, "q3"),
            part<data::Table>(w, "t1")};
}

// A product window's parts.
struct ProductParts {
    widgets::DataEdit* DBEdit1;
    widgets::DataEdit* DBEdit2;
    widgets::DataEdit* DBEdit3;
    widgets::DataEdit* DBEdit4;
    widgets::LookupList* caja;
    widgets::LookupList* prove;
    QPushButton* Button1; // "Aceptar"
    QPushButton* Button2; // "Cancelar"
};

inline ProductParts parts(const ProductWindow* w)
{
    using widgets::DataEdit;
    using widgets::LookupList;
    return {part<DataEdit>(w, "DBEdit1"),    part<DataEdit>(w, "DBEdit2"),   part<DataEdit>(w, "DBEdit3"),
            part<DataEdit>(w, "DBEdit4"),    part<LookupList>(w, "caja"),    part<LookupList>(w, "prove"),
            part<QPushButton>(w, "Button1"), part<QPushButton>(w, "Button2")};
}

// What a user does at one workstation, on its main window: the helpers
// every catalog test uses, and a second nubora process too.

// Clicks 'button': the window of class W it opened.
template <typename W>
W* press(const Tmain& main, QPushButton* button)
{
    const auto before = childrenOf<W>(main);
    QTest::mouseClick(button, Qt::LeftButton);
    settle();
    for (W* w : childrenOf<W>(main))
        if (std::find(before.begin(), before.end(), w) == before.end())
            return w;
    ADD_FAILURE() << "no window opened";
    return nullptr;
}

// Inventarios > Ajustes de Inventario: the window it opened.
inline Tainventario* openInventory(Tmain& main) { return openFromMenu<Tainventario>(main, "editarInventarios1"); }

// Replaces the text of an edit as a user would: select all, type.
inline void retype(QLineEdit* edit, const QString& text)
{
    edit->setFocus();
    edit->selectAll();
    if (text.isEmpty())
        QTest::keyClick(edit, Qt::Key_Delete);
    for (const QChar c : text) {
        if (c.unicode() < 0x80)
            QTest::keyClicks(edit, QString(c));
        else
            QTest::sendKeyEvent(QTest::Click, edit, Qt::Key_unknown, QString(c), Qt::NoModifier);
    }
}

// Chooses the row of 'key' in a lookup list with the arrow keys.
inline void choose(widgets::LookupList* list, const QString& key)
{
    list->setFocus();
    for (int i = 0; i <= list->count() && list->keyValue().toString() != key; ++i)
        QTest::keyClick(list, Qt::Key_Down);
    ASSERT_EQ(list->keyValue().toString(), key);
}

// Clicks row 'row' of the inventory window's result grid.
inline void selectResult(Tainventario* w, int row)
{
    auto* grid = parts(w).DBGrid1;
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->visualRect(grid->model()->index(row, 0)).center());
    settle();
}

class CatalogTest : public ::testing::Test {
protected:
    CatalogTest() : sql(TestDatabase::instance().connect("utf8mb4"))
    {
        // A test that hid a table gives it back to the next one.
        sql.exec("RENAME TABLE IF EXISTS productos_hidden TO productos");
        for (const char* table : {"productos", "empresas", "proveedores"})
            sql.exec(std::string("DELETE FROM ") + table);
        sql.exec("ALTER TABLE productos AUTO_INCREMENT = 1");
        for (const char* statement : kCatalogSql)
            sql.exec(statement);
        main.open();
    }

    static void settle() { test::settle(); }

    Tainventario* openInventory() { return test::openInventory(*main); }

    std::vector<Tainventario*> inventories() const { return children<Tainventario>(); }

    template <typename W>
    std::vector<W*> children() const
    {
        return childrenOf<W>(*main);
    }

    // The texts of one column of a grid, row by row.
    static std::vector<std::string> column(const widgets::DataGrid* grid, int c = 0)
    {
        std::vector<std::string> texts;
        const QAbstractItemModel* model = grid->model();
        for (int row = 0; row < model->rowCount(); ++row)
            texts.push_back(model->index(row, c).data().toString().toStdString());
        return texts;
    }

    std::vector<std::string> descriptions(const Tainventario* w) const { return column(parts(w).DBGrid1); }

    std::string scalar(const std::string& statement) { return sql.scalar(statement).value_or("NULL"); }

    // A product row as stored: cve_prod|descripcion|precio|cantidad|cve_empresa|cve_prov,
    // the price in cents and the quantity in thousandths whether the
    // columns are DECIMAL or a shop's DOUBLE.
    std::string product(const std::string& where)
    {
        return scalar("SELECT CONCAT_WS('|', cve_prod, descripcion, " + money("precio") + ", " + quantity("cantidad") +
                      ", cve_empresa, IFNULL(cve_prov, 'NULL')) FROM productos WHERE " + where);
    }

    SqlConnection sql; // a second session, for fixtures and checks
    SignedInMain main; // connected and shown, without a login record
    widgets::BoxRecorder& boxes = main.boxes();
};

} // namespace nubora::test
