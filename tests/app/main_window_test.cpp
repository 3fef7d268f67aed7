// The main window: its menu tree, the entries without a command, the about
// windows, "Salir", the status bar and the wallpaper.
#include "forms.h"
#include "messagebox.h"
#include "parts.h"
#include "qtprint.h"
#include "signedin.h"
#include "uabout.h"
#include "umain.h"
#include "wallpaperarea.h"
#include "window_reference.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QStatusBar>
#include <QTest>
#include <QTimer>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

using nubora::Tabout;
using nubora::Tmain;

namespace {

// One row of the menu flattened into a list. The tree survives only as depth and order: a row
// belongs to the nearest row above it with a smaller depth, so neither may change alone.
struct Entry {
    int depth;
    std::string item;
    std::string caption;
    std::string shortcut;
};

// Indents two spaces per level and leaves the shortcut out when there is none: {1,
// "Ventadirecta1", "Venta directa", "F11"} prints as two spaces, then Ventadirecta1 "Venta
// directa" F11.
std::ostream& operator<<(std::ostream& os, const Entry& e)
{
    return os << std::string(size_t(e.depth) * 2, ' ') << e.item << " \"" << e.caption << "\""
              << (e.shortcut.empty() ? "" : " " + e.shortcut);
}

// The menu as the user sees it: depth, item name, caption, shortcut.
const std::vector<Entry> expectedMenu = {
    {0, "Archivo1", "Archivo", ""},
    {1, "Salir1", "Salir", ""},
    {0, "Ventas1", "Ventas", ""},
    {1, "Ventadirecta1", "Venta directa", "F11"},
    {1, "ConsultaporCliente1", "Consulta de Ventas", ""},
    {1, "ConsultaporVendedor1", "Consulta de Producto", "F12"},
    {1, "Pedidos1", "Pedidos", ""},
    {2, "Consultas3", "Nuevo Pedido", ""},
    {2, "NuevoPedido1", "Consulta de Pedidos", ""},
    {1, "Devoluiones1", "Devoluiones", ""},
    {2, "Nuevadevolucion1", "Nueva devolucion", ""},
    {2, "ConsultadeDevoluciones1", "Consulta de Devoluciones", ""},
    {1, "Facturacin1", "Facturación", ""},
    {2, "Consultas2", "Nueva Factura", ""},
    {2, "CrearFactura1", "Consultar Facturas", ""},
    {0, "Clientes1", "Clientes", ""},
    {1, "Saldosporcliente1", "Nuevo Cliente", ""},
    {1, "Cobranza1", "Consulta de Clientes", ""},
    {0, "Inventarios1", "Inventarios", ""},
    {1, "Consultas1", "Consulta de Inventario", ""},
    {1, "editarInventarios1", "Ajustes de Inventario", ""},
    {1, "Consultar1", "Manejar Multi-almacen", ""},
    {0, "Proveedores1", "Proveedores", ""},
    {1, "AltasoCOnsultas1", "Nuevo Proveedor", ""},
    {1, "ConsultarProveedores1", "Consultar Proveedores", ""},
    {0, "Bancos1", "Bancos", ""},
    {1, "CargosoABonos1", "Agregar Banco", ""},
    {1, "Consultarsaldos1", "Consultar Bancos", ""},
    {0, "Herramientas1", "Herramientas", ""},
    {1, "registrodeusuarios1", "Registro de usuarios", ""},
    {1, "Quienestaconectado1", "¿Quien esta conectado?", ""},
    {1, "Adminusuarios1", "Administrar usuarios", ""},
    {1, "AdminstrarFacturas1", "Adminstrar Facturas", ""},
    {1, "AdministrarDevoluciones1", "Administrar Devoluciones", ""},
    {1, "Administrar1", "Administrar Hosts o IP", ""},
    {1, "AdministrarEmpresas1", "Administrar Empresas", ""},
    {1, "ReanudarSistema1", "Sistema nubora", ""},
    {2, "DetenerSistema1", "Detener Sistema", ""},
    {2, "ReanudarSistema2", "Reanudar Sistema", ""},
    {0, "Ayuda1", "Ayuda", ""},
    {1, "Acercadenubora1", "Acerca de nubora", ""},
};

// The entries that have no command behind them.
const std::vector<std::string> withoutCommand = {
    "Ventadirecta1",
    "ConsultaporCliente1",
    "ConsultaporVendedor1",
    "Consultas3",
    "NuevoPedido1",
    "Nuevadevolucion1",
    "ConsultadeDevoluciones1",
    "Consultas2",
    "CrearFactura1",
    "Consultas1",
    "Consultar1",
    "AdminstrarFacturas1",
    "AdministrarDevoluciones1",
    "Administrar1",
    "AdministrarEmpresas1",
};

// Goes through the tree depth first, writing each entry before its submenu's entries, which is the
// order expectedMenu is written in. Rows are appended to 'out', which is never cleared here.
void walk(const QList<QAction*>& actions, int depth, std::vector<Entry>& out)
{
    for (QAction* action : actions) {
        // Separators have no row, so the comparison says nothing about where they stand.
        if (action->isSeparator())
            continue;
        QMenu* menu = action->menu();
        // An entry that opens a submenu is known by the name of its QMenu; an entry at the end of
        // a branch, by the name of its own action.
        const QString name = menu ? menu->objectName() : action->objectName();
        out.push_back(
            {depth, name.toStdString(), action->text().toStdString(), action->shortcut().toString().toStdString()});
        if (menu)
            walk(menu->actions(), depth + 1, out);
    }
}

// One line per entry, so that a failed comparison of two listings shows which entries differ,
// rather than two whole vectors.
std::string listing(const std::vector<Entry>& entries)
{
    std::ostringstream os;
    for (const Entry& e : entries)
        os << e << "\n";
    return os.str();
}

// The order of the members matters: signedIn comes first because loginName is given its address,
// and members are destroyed in reverse order, so it outlives that reference.
class MainWindowTest : public ::testing::Test {
protected:
    // The window is registered in the body, once mainName, declared after main, has been
    // constructed.
    MainWindowTest() : main(std::make_unique<Tmain>()) { mainName.set(main.get()); }
    // Both references are released while the window still exists, and only then is it destroyed.
    // Deletions still queued at that point are carried out at once, so that none is left over for
    // the next test.
    ~MainWindowTest() override
    {
        loginName.release();
        mainName.release();
        main.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // Shown and active, as after sign-in (the sign-in chain is not run: no
    // login dialog is set).
    void showActive()
    {
        main->showMaximized();
        main->activateWindow();
        // Key presses reach menu shortcuts only in an active window, so the tests that send keys
        // or check the active window depend on this wait. ASSERT_TRUE also requires the function
        // to return void.
        ASSERT_TRUE(QTest::qWaitForWindowActive(main.get()));
    }

    // Looks through all descendants of the window. A missing name is recorded as a failure and
    // comes back as null; an ASSERT is not possible in a function that returns a value.
    QAction* action(const std::string& name)
    {
        auto* a = main->findChild<QAction*>(QString::fromStdString(name));
        EXPECT_NE(a, nullptr) << name;
        return a;
    }

    // The MDI area holds frames, so each frame is asked for its content, and content of another
    // class is passed over. The list is in order of creation, oldest window first.
    std::vector<Tabout*> aboutWindows() const
    {
        std::vector<Tabout*> found;
        for (QMdiSubWindow* w : main->mdiArea()->subWindowList())
            if (auto* about = qobject_cast<Tabout*>(w->widget()))
                found.push_back(about);
        return found;
    }

    // The second call is needed because processEvents alone does not carry out deleteLater
    // requests made outside a running event loop. It comes last so that windows closed by the
    // first call are destroyed too.
    static void settle()
    {
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    nubora::test::SignedIn signedIn;
    std::unique_ptr<Tmain> main;
    nubora::test::WindowReference<QDialog> loginName{nubora::login, &signedIn};
    nubora::test::WindowReference<Tmain> mainName{nubora::main};
};

TEST_F(MainWindowTest, MenuTreeHasItsNamesCaptionsOrderAndShortcuts)
{
    std::vector<Entry> actual;
    walk(nubora::test::part<QMenuBar>(main.get(), "MainMenu1")->actions(), 0, actual);
    EXPECT_EQ(listing(actual), listing(expectedMenu));
    // The search is recursive, so it also covers the actions that open submenus.
    for (QAction* a : main->findChildren<QAction*>())
        EXPECT_TRUE(a->isEnabled() && a->isVisible()) << a->objectName().toStdString();
}

TEST_F(MainWindowTest, EntriesWithoutCommandAndTheirShortcutsDoNothing)
{
    showActive();
    nubora::widgets::BoxRecorder boxes;
    for (const std::string& name : withoutCommand) {
        QAction* a = action(name);
        ASSERT_NE(a, nullptr);
        // A disabled action would emit nothing, so a count of 1 shows that the entry can be chosen
        // and that the checks further down mean something.
        QSignalSpy triggered(a, &QAction::triggered);
        a->trigger();
        EXPECT_EQ(triggered.count(), 1) << name;
    }
    // The two function keys reach their entries, and nothing follows.
    QSignalSpy f11(action("Ventadirecta1"), &QAction::triggered);
    // The loop has already triggered both entries, but these spies are new and count from 0: the 1
    // expected below comes from the key alone.
    QSignalSpy f12(action("ConsultaporVendedor1"), &QAction::triggered);
    QTest::keyClick(main.get(), Qt::Key_F11);
    QTest::keyClick(main.get(), Qt::Key_F12);
    settle();
    EXPECT_EQ(f11.count(), 1);
    EXPECT_EQ(f12.count(), 1);

    EXPECT_TRUE(main->mdiArea()->subWindowList().isEmpty());
    EXPECT_TRUE(boxes.boxes().empty());
    EXPECT_TRUE(main->isVisible());
    EXPECT_EQ(main->windowTitle(), "main");
    EXPECT_EQ(QApplication::activeWindow(), main.get());
}

TEST_F(MainWindowTest, AboutWindowsOpenRepeatedlyAndAreDestroyedOnClose)
{
    showActive();
    action("Acercadenubora1")->trigger();
    action("Acercadenubora1")->trigger();
    action("Acercadenubora1")->trigger();
    settle();
    std::vector<Tabout*> open = aboutWindows();
    ASSERT_EQ(open.size(), 3u);
    // A QPointer turns null when its object is destroyed, which is what the checks below look for.
    // The plain pointers in 'open' must not be used after the first window closes.
    QPointer<Tabout> first = open[0], second = open[1], third = open[2];
    QPointer<QMdiSubWindow> secondFrame = qobject_cast<QMdiSubWindow*>(second->parentWidget());
    ASSERT_TRUE(secondFrame);

    EXPECT_EQ(first->windowTitle(), "Acerca de nubora");
    EXPECT_EQ(first->size(), QSize(537, 281));
    // The title bar buttons belong to the MDI frame, so the flags are read from it and not from
    // the about window.
    const Qt::WindowFlags flags = secondFrame->windowFlags();
    EXPECT_TRUE(flags & Qt::WindowCloseButtonHint);
    EXPECT_FALSE(flags & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint));

    // "Aceptar" closes and destroys its own window only.
    QTest::mouseClick(nubora::test::part<QPushButton>(first, "Button1"), Qt::LeftButton);
    settle();
    EXPECT_TRUE(first.isNull());
    EXPECT_FALSE(second.isNull());
    EXPECT_TRUE(second->isVisible());

    // So does the close box, frame and all.
    secondFrame->close();
    settle();
    EXPECT_TRUE(second.isNull());
    EXPECT_TRUE(secondFrame.isNull());
    ASSERT_FALSE(third.isNull());
    EXPECT_EQ(aboutWindows(), std::vector<Tabout*>{third.data()});
    EXPECT_EQ(main->mdiArea()->subWindowList().size(), 1);
}

TEST_F(MainWindowTest, SalirEndsTheProgram)
{
    showActive();
    // The zero timer fires only once exec() is running; triggered before that, the entry would
    // have no event loop to end.
    QTimer::singleShot(0, main.get(), [this] { action("Salir1")->trigger(); });
    QTimer::singleShot(10000, qApp, [] { QCoreApplication::exit(1); }); // not ended
    // The guard timer ends the loop with 1, so 0 means that "Salir" ended it, and a failure costs
    // ten seconds instead of a hang.
    EXPECT_EQ(QApplication::exec(), 0);
    EXPECT_FALSE(main->isVisible());
}

TEST_F(MainWindowTest, LooksAtStart)
{
    showActive();
    EXPECT_EQ(main->windowTitle(), "main");
    EXPECT_TRUE(main->isMaximized());
    // The window is maximized by now; normalGeometry still gives the size it would return to.
    EXPECT_EQ(main->normalGeometry().size(), QSize(672, 449));

    // The status bar: 19 pixels, no panels, no text, ever.
    QStatusBar* bar = main->statusBar();
    EXPECT_EQ(bar->height(), 19);
    EXPECT_TRUE(bar->currentMessage().isEmpty());
    EXPECT_TRUE(bar->findChildren<QLabel*>().isEmpty());

    // The wallpaper, 750 x 440, stretched over the whole MDI area: its blue
    // reaches every corner.
    const auto* area = nubora::test::part<nubora::WallpaperArea>(main.get(), "MdiArea");
    EXPECT_EQ(area->wallpaper().size(), QSize(750, 440));
    QWidget* viewport = area->viewport();
    // On a viewport no wider than the picture, the right-hand corners would be blue even without
    // stretching.
    ASSERT_GT(viewport->width(), 750);
    const QImage painted = viewport->grab().toImage();
    const QRgb blue = area->wallpaper().toImage().pixel(2, 2);
    // Width - 3 is the third pixel from the right, as 2 is the third from the left, so all four
    // points lie equally far inside the edges.
    for (QPoint corner : {QPoint(2, 2), QPoint(painted.width() - 3, 2), QPoint(2, painted.height() - 3),
                          QPoint(painted.width() - 3, painted.height() - 3)}) {
        const QRgb seen = painted.pixel(corner);
        // Scaling may shift colours slightly, so the three channel differences are added up: 5 + 4
        // + 3 = 12 still passes, 5 + 5 + 3 = 13 does not.
        EXPECT_LE(std::abs(qRed(seen) - qRed(blue)) + std::abs(qGreen(seen) - qGreen(blue)) +
                      std::abs(qBlue(seen) - qBlue(blue)),
                  12)
            << corner.x() << "," << corner.y();
    }
}

} // namespace
