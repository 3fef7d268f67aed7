// Two nubora clients on one database, as two workstations run them: this
// process is the administrator's, signed in; the other is a second process
// running the whole program (server selection, login) as a cashier. They
// meet only through the server: a block written here signs the cashier out
// within one supervision period, and a system stopped here ends a cashier
// who signs in afterwards.
//
// The cashier's process is this binary again, running only the test
// Cashier.RunsTheProgram (cashier.h); it prints every box it is shown.
#include "session_fixture.h"

#include "cashier.h"

#include "datagrid.h"
#include "uquien.h"
#include "usplash.h"
#include "workstation_fixture.h"

#include <QElapsedTimer>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QWindow>

#include <string>

namespace {

using nubora::test::part;
using nubora::test::Value;

TEST(Cashier, RunsTheProgram) { nubora::test::runCashier(60); }

// ---------------------------------------------------------------------------
// The administrator's process

class TwoClientsTest : public nubora::test::SessionTest {
protected:
    TwoClientsTest()
    {
        sql.exec("INSERT INTO users (usuario, password, grupo) VALUES ('caja1', 'Caja2026', 'Vendedor')");
        addUser("jefe", "Admin");
        nubora::test::saveTestServerProfile();
    }

    void startCashier() { cashier.start("caja1", "Caja2026"); }
    bool cashierSaid(const std::string& line) const { return cashier.hasSaid(line); }
    void expectCashierEnded(int withinMs) { cashier.expectEnded(withinMs); }

    Value cashierRecord() { return sql.scalar("SELECT estado FROM log WHERE usuario = 'caja1'"); }

    nubora::test::CashierProcess cashier{"Cashier.RunsTheProgram"};
};

TEST_F(TwoClientsTest, ABlockSignsTheCashierOutWithinOnePeriod)
{
    startCashier();
    ASSERT_TRUE(QTest::qWaitFor([this] { return cashierSaid("SIGNED-IN"); }, 30000))
        << testing::PrintToString(cashier.said);
    ASSERT_EQ(cashierRecord(), Value("SI"));

    signIn("jefe");
    ASSERT_TRUE(main->isVisible());
    part<QAction>(main.get(), "Quienestaconectado1")->trigger();
    settle();
    const QList<QMdiSubWindow*> children = main->mdiArea()->subWindowList();
    ASSERT_EQ(children.size(), 1);
    auto* quien = qobject_cast<nubora::Tquien*>(children[0]->widget());
    ASSERT_NE(quien, nullptr);
    EXPECT_EQ(part<nubora::widgets::DataGrid>(quien, "DBGrid1")->model()->rowCount(), 2); // both signed in

    // The administrator picks caja1 among the users and blocks it with a reason.
    ASSERT_TRUE(part<nubora::data::Query>(quien, "q3")->locate("usuario", "caja1"));
    QTest::mouseClick(part<QPushButton>(quien, "Button1"), Qt::LeftButton);
    QWidget* reasonDialog = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->objectName() == "comentarios" && w->isVisible())
            reasonDialog = w;
    ASSERT_NE(reasonDialog, nullptr) << testing::PrintToString(boxes.boxes());
    auto* memo = part<QPlainTextEdit>(reasonDialog, "Memo1");
    QTest::keyClicks(memo, "Cierre de caja");
    QTest::keyClick(memo, Qt::Key_Return);
    QTest::keyClicks(memo, "Pase a gerencia");
    QElapsedTimer sinceBlock;
    sinceBlock.start();
    QTest::mouseClick(part<QPushButton>(reasonDialog, "Button1"), Qt::LeftButton);
    ASSERT_EQ(sql.scalar("SELECT COUNT(*) FROM reboot WHERE id = '3' AND usuario = 'caja1'"), Value("1"));

    // Within one period of ten seconds, and some time to end the process.
    expectCashierEnded(12000);
    EXPECT_LE(sinceBlock.elapsed(), 12000);
    EXPECT_TRUE(cashierSaid("BOX Mensaje de Administrador de nubora|El Administrador de nubora a cancelado su "
                            "conexión, nubora se cerrara ahora.\\rEste usuario esta Suspendido del "
                            "Sistema.\\r\\rCierre de caja\\r\\nPase a gerencia"))
        << testing::PrintToString(cashier.said);
    EXPECT_EQ(cashierRecord(), Value("NO"));
    EXPECT_EQ(sql.scalar("SELECT estado FROM log WHERE usuario = 'jefe'"), Value("SI"));

    // The connected list, refreshed, no longer has the cashier.
    QTest::mouseClick(part<QPushButton>(quien, "Button3"), Qt::LeftButton);
    EXPECT_EQ(part<nubora::widgets::DataGrid>(quien, "DBGrid1")->model()->rowCount(), 1);
    EXPECT_TRUE(main->isVisible());
    EXPECT_TRUE(boxes.boxes().empty()) << testing::PrintToString(boxes.boxes());
}

// The cashier, signed in and idle (no activation), ends within one period
// of the stop, though a blocked user's row stands before the marker; the
// administrator's own client goes on to resume.
TEST_F(TwoClientsTest, AStopEndsAnIdleCashierWithinOnePeriodWhileAUserIsBlocked)
{
    sql.exec("INSERT INTO reboot (id, usuario, comentario) VALUES ('3', 'otro', 'bloqueado')");
    startCashier();
    ASSERT_TRUE(QTest::qWaitFor([this] { return cashierSaid("SIGNED-IN"); }, 30000))
        << testing::PrintToString(cashier.said);

    signIn("jefe");
    QElapsedTimer sinceStop;
    sinceStop.start();
    part<QAction>(main.get(), "DetenerSistema1")->trigger();
    expectCashierEnded(12000);
    EXPECT_LE(sinceStop.elapsed(), 12000);
    EXPECT_TRUE(cashierSaid("BOX Mensaje de Administrador de nubora|El Administrador de nubora esta "
                            "actualizando el sistema , nubora se cerrara ahora por.\\rMantenimiento y "
                            "Respaldo del Sistema. por favor cierre esta ventana."))
        << testing::PrintToString(cashier.said);
    EXPECT_EQ(cashierRecord(), Value("NO"));
    EXPECT_TRUE(main->isVisible());
    EXPECT_EQ(sql.scalar("SELECT estado FROM log WHERE usuario = 'jefe'"), Value("SI"));
}

TEST_F(TwoClientsTest, AStoppedSystemEndsACashierWhoSignsInThenResumes)
{
    signIn("jefe");
    part<QAction>(main.get(), "DetenerSistema1")->trigger();
    ASSERT_EQ(boxes.boxes().size(), 1u);
    EXPECT_TRUE(main->isVisible());

    startCashier();
    expectCashierEnded(30000);
    EXPECT_TRUE(cashierSaid("BOX Mensaje de Administrador de nubora|El Administrador de nubora esta "
                            "actualizando el sistema , nubora se cerrara ahora por.\\rMantenimiento y "
                            "Respaldo del Sistema. por favor cierre esta ventana."))
        << testing::PrintToString(cashier.said);
    EXPECT_EQ(cashierRecord(), Value("NO")); // signed in, then closed at the end

    // Resumed, the cashier works again.
    part<QAction>(main.get(), "ReanudarSistema2")->trigger();
    sql.exec("DELETE FROM log WHERE usuario = 'caja1'");
    startCashier();
    EXPECT_TRUE(QTest::qWaitFor([this] { return cashierSaid("SIGNED-IN"); }, 30000))
        << testing::PrintToString(cashier.said);
    EXPECT_EQ(cashierRecord(), Value("SI"));
}

} // namespace
