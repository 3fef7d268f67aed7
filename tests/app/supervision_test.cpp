// Supervision of a signed-in main window against the real server: the menus
// of the user's group, the stop marker and suspensions in reboot, the login
// record's exit stamps, "Detener Sistema" and "Reanudar Sistema", and checks
// that never nest or chain their error boxes.
#include "session_fixture.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QSignalSpy>
#include <qpa/qwindowsysteminterface.h>

#include <string>
#include <vector>

namespace {

using nubora::test::Row;
using nubora::test::Value;
using nubora::widgets::Box;
using nubora::widgets::BoxIcon;

const QString kCaption = "Mensaje de Administrador de nubora";
const Box kMaintenance{"El Administrador de nubora esta actualizando el sistema , nubora se cerrara ahora por.\r"
                       "Mantenimiento y Respaldo del Sistema. por favor cierre esta ventana.",
                       kCaption, BoxIcon::Information};

Box suspended(const QString& reason)
{
    return {"El Administrador de nubora a cancelado su conexión, nubora se cerrara ahora.\r"
            "Este usuario esta Suspendido del Sistema.\r\r" +
                reason,
            kCaption, BoxIcon::Information};
}

const Value null = std::nullopt;

class SupervisionTest : public nubora::test::SessionTest {
protected:
    using SessionTest::SessionTest;

    QAction* action(const char* name) { return nubora::test::part<QAction>(main.get(), name); }

    // The entries that a group decides on, as the user sees them.
    std::string groupMenus()
    {
        std::string shown;
        for (const char* name : {"Ventas1", "Facturacin1", "Pedidos1", "Clientes1", "Inventarios1", "Proveedores1",
                                 "Bancos1", "Herramientas1"})
            if (nubora::test::part<QMenu>(main.get(), name)->menuAction()->isVisible())
                shown += std::string(shown.empty() ? "" : " ") + name;
        return shown;
    }

    // The focus leaves for another window of the program and is given back
    // to the main window.
    void visitAnotherWindow()
    {
        QWidget other;
        other.show();
        other.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
        other.hide();
        main->activateWindow();
    }

    // The same, and the main window is active again.
    void reactivate()
    {
        visitAnotherWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(main.get()));
        settle();
    }

    // The window system gives the focus to 'window', or to none of the
    // program's windows (another application took it), and tells Qt as its
    // platform plugin does.
    static void focusMovesTo(QWindow* window)
    {
        QWindowSystemInterface::handleWindowActivated<QWindowSystemInterface::SynchronousDelivery>(
            window, Qt::ActiveWindowFocusReason);
        settle();
    }
};

// ---------------------------------------------------------------------------
// The group's menus

struct GroupCase {
    const char* name;
    const char* stored; // users.usuario; nullptr: no row
    std::optional<std::string> group;
    const char* typed; // the name signed in with
    std::string shown;
};

void PrintTo(const GroupCase& c, std::ostream* os) { *os << c.name; }

const std::string kAll = "Ventas1 Facturacin1 Pedidos1 Clientes1 Inventarios1 Proveedores1 Bancos1 Herramientas1";

class GroupMenusTest : public SupervisionTest, public ::testing::WithParamInterface<GroupCase> {};

TEST_P(GroupMenusTest, ShowsWhatTheGroupMaySee)
{
    const GroupCase& c = GetParam();
    if (c.stored)
        addUser(c.stored, c.group);
    addUser("otro", "Admin"); // another user's row is never the one read
    signIn(c.typed);
    EXPECT_EQ(groupMenus(), c.shown);
    // Entries no group decides on stay as designed.
    for (const char* name : {"Archivo1", "Ayuda1", "Devoluiones1"})
        EXPECT_TRUE(nubora::test::part<QMenu>(main.get(), name)->menuAction()->isVisible()) << name;
    for (const char* name : {"Salir1", "Ventadirecta1", "ConsultaporCliente1", "ConsultaporVendedor1"})
        EXPECT_TRUE(action(name)->isVisible()) << name;

    // The same at every activation, even after the stored group changed.
    sql.exec("UPDATE users SET grupo = 'Admin'");
    reactivate();
    EXPECT_EQ(groupMenus(), c.shown);
    EXPECT_TRUE(boxes.boxes().empty()) << testing::PrintToString(boxes.boxes());
}

INSTANTIATE_TEST_SUITE_P(
    Groups, GroupMenusTest,
    ::testing::Values(
        GroupCase{"Admin", "jefe", "Admin", "jefe", kAll}, GroupCase{"SubstringMin", "jefe", "min", "jefe", kAll},
        GroupCase{"SubstringA", "jefe", "A", "jefe", kAll}, GroupCase{"SubstringDmi", "jefe", "dmi", "jefe", kAll},
        GroupCase{"LowerAdmin", "jefe", "admin", "jefe", ""}, GroupCase{"UpperAdmin", "jefe", "ADMIN", "jefe", ""},
        GroupCase{"Administrador", "jefe", "Administrador", "jefe", ""},
        GroupCase{"EmptyGroup", "jefe", "", "jefe", ""}, GroupCase{"NullGroup", "jefe", std::nullopt, "jefe", ""},
        GroupCase{"UserRowDeleted", nullptr, std::nullopt, "jefe", ""},
        GroupCase{"NameTypedInOtherCase", "jefe", "Admin", "JEFE", ""},
        GroupCase{"Vendedor", "caja1", "Vendedor", "caja1", "Ventas1 Facturacin1 Pedidos1 Clientes1"},
        GroupCase{"VendedorAndSpace", "caja1", "Vendedor ", "caja1", ""},
        GroupCase{"LowerVendedor", "caja1", "vendedor", "caja1", ""},
        GroupCase{"Contador", "conta", "Contador", "conta", "Ventas1 Herramientas1"}),
    [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------
// The stop marker and suspensions, at the first activation

struct RebootRow {
    Value id, user, reason, rb;
};

struct CheckCase {
    const char* name;
    std::string group;
    const char* typed;
    std::vector<RebootRow> rows;
    std::vector<Box> boxes;           // none: the client goes on, supervised
    bool closedBeforeMessage = false; // the login record says "NO" when the suspension shows
};

void PrintTo(const CheckCase& c, std::ostream* os) { *os << c.name; }

class FirstActivationTest : public SupervisionTest, public ::testing::WithParamInterface<CheckCase> {};

TEST_P(FirstActivationTest, StopsOrSuspendsOrGoesOn)
{
    const CheckCase& c = GetParam();
    addUser("caja1", c.group);
    for (const RebootRow& r : c.rows)
        addReboot(r.id, r.user, r.reason, r.rb);
    std::vector<Value> estadoAtBox;
    boxes.onBox([&](const Box&) { estadoAtBox.push_back(loginRecordRow().at(0)); });

    signIn(c.typed);
    EXPECT_EQ(boxes.boxes(), c.boxes);
    const bool ends = !c.boxes.empty();
    EXPECT_EQ(main->isVisible(), !ends);
    EXPECT_EQ(timer1()->isActive(), !ends);
    EXPECT_EQ(timer1()->interval(), 10000);
    if (c.closedBeforeMessage) {
        ASSERT_FALSE(estadoAtBox.empty());
        EXPECT_EQ(estadoAtBox.back(), Value("NO"));
    } else if (ends) {
        EXPECT_EQ(estadoAtBox.at(0), Value("SI"));
    }
    EXPECT_EQ(loginRecordRow().at(0), Value(ends && c.closedBeforeMessage ? "NO" : "SI"));

    // However the run ended, its record is closed when the window goes.
    endRun();
    EXPECT_EQ(loginRecordRow().at(0), Value("NO"));
}

const RebootRow kMarker{null, null, null, "nub"};

INSTANTIATE_TEST_SUITE_P(
    Reboot, FirstActivationTest,
    ::testing::Values(
        CheckCase{"EmptyReboot", "Vendedor", "caja1", {}, {}},
        CheckCase{"StopMarker", "Vendedor", "caja1", {kMarker}, {kMaintenance}},
        // Wherever the marker stands, also behind a suspension of another user.
        CheckCase{"StopMarkerNotFirst", "Vendedor", "caja1", {{"3", "otro", "x", null}, kMarker}, {kMaintenance}},
        CheckCase{"MarkerWithAnotherCase", "Vendedor", "caja1", {{null, null, null, "NUB"}}, {}},
        CheckCase{"Suspended",
                  "Vendedor",
                  "caja1",
                  {{"3", "caja1", "Falta de pago", null}},
                  {suspended("Falta de pago")},
                  true},
        CheckCase{"SuspendedAfterAnotherUser",
                  "Vendedor",
                  "caja1",
                  {{"3", "otro", "no", null}, {"3", "caja1", "Cierre de caja", null}},
                  {suspended("Cierre de caja")},
                  true},
        CheckCase{"NameInAnotherCase", "Vendedor", "caja1", {{"3", "CAJA1", "x", null}}, {}},
        CheckCase{"SignedInWithAnotherCase", "Vendedor", "Caja1", {{"3", "caja1", "x", null}}, {}},
        // reboot.usuario is free text: rows of the name in other cases come
        // first, the row of the exact name decides and its reason shows.
        CheckCase{
            "ExactNameAfterOtherCases",
            "Vendedor",
            "caja1",
            {{"3", "CAJA1", "Motivo A", null}, {"3", "Caja1", "Motivo B", null}, {"3", "caja1", "Motivo C", null}},
            {suspended("Motivo C")},
            true},
        CheckCase{"OtherCaseRowIsNotTheUsersFirst",
                  "Vendedor",
                  "caja1",
                  {{"2", "CAJA1", "no", null}, {"3", "caja1", "Cierre de caja", null}},
                  {suspended("Cierre de caja")},
                  true},
        CheckCase{"RowOfTheNameAsTyped",
                  "Vendedor",
                  "CAJA1",
                  {{"3", "caja1", "Motivo A", null}, {"3", "CAJA1", "Motivo B", null}},
                  {suspended("Motivo B")},
                  true},
        CheckCase{"FirstRowOfTheUserDecides",
                  "Vendedor",
                  "caja1",
                  {{"2", "caja1", "a", null}, {"3", "caja1", "b", null}},
                  {}},
        CheckCase{"GroupLowerAdminExempt", "admin", "caja1", {{"3", "caja1", "x", null}}, {}},
        CheckCase{"GroupAdminNotExempt", "Admin", "caja1", {{"3", "caja1", "x", null}}, {suspended("x")}, true},
        CheckCase{"ReasonOfSeveralLines",
                  "Vendedor",
                  "caja1",
                  {{"3", "caja1", "Linea uno\r\nLinea dos\r\n", null}},
                  {suspended("Linea uno\r\nLinea dos\r\n")},
                  true},
        CheckCase{"EmptyReason", "Vendedor", "caja1", {{"3", "caja1", null, null}}, {suspended("")}, true},
        // The stop message, then the suspension check still runs.
        CheckCase{"StopMarkerAndSuspended",
                  "Vendedor",
                  "caja1",
                  {kMarker, {"3", "caja1", "r", null}},
                  {kMaintenance, suspended("r")},
                  true}),
    [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------
// Later checks, and the login record

TEST_F(SupervisionTest, TickSignsOutAUserSuspendedLater)
{
    addUser("caja1", "Vendedor");
    signIn("caja1");
    ASSERT_TRUE(main->isVisible());
    ASSERT_TRUE(timer1()->isActive());
    timer1()->setInterval(300); // a short period, the same tick

    addReboot("3", "caja1", "Turno terminado", null);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !main->isVisible(); }, 3000));
    EXPECT_EQ(boxes.boxes(), std::vector<Box>{suspended("Turno terminado")});
    EXPECT_FALSE(timer1()->isActive());
    EXPECT_EQ(loginRecordRow().at(0), Value("NO"));

    // An ended run checks no more: neither a tick nor an activation.
    sql.exec("TRUNCATE TABLE reboot");
    addReboot(null, null, null, "nub");
    timer1()->start(10);
    main->show();
    main->activateWindow();
    QTest::qWait(200);
    EXPECT_EQ(boxes.boxes().size(), 1u);
}

TEST_F(SupervisionTest, TickEndsAnIdleClientWhenTheSystemStops)
{
    addUser("caja1", "Vendedor");
    addReboot("3", "otro", "bloqueado", null); // the marker comes after this row
    signIn("caja1");
    ASSERT_TRUE(main->isVisible());
    timer1()->setInterval(300);

    addReboot(null, null, null, "nub");
    EXPECT_TRUE(QTest::qWaitFor([&] { return !main->isVisible(); }, 3000));
    EXPECT_EQ(boxes.boxes(), std::vector<Box>{kMaintenance});
    EXPECT_FALSE(timer1()->isActive());
    endRun();
    EXPECT_EQ(loginRecordRow().at(0), Value("NO"));
}

// A first activation whose check fails (reboot cannot be read) still
// leaves the session supervised: the ticks go on and end the run once the
// system is stopped, however the focus comes and goes meanwhile.
TEST_F(SupervisionTest, AFailedFirstCheckLeavesTheTicksRunning)
{
    addUser("caja1", "Vendedor");
    sql.exec("RENAME TABLE reboot TO reboot_hidden");
    signIn("caja1");
    ASSERT_EQ(boxes.boxes().size(), 1u);
    EXPECT_TRUE(boxes.boxes()[0].text.startsWith("qreboot: ")) << boxes.boxes()[0].text.toStdString();
    EXPECT_TRUE(main->isVisible());
    EXPECT_TRUE(timer1()->isActive());

    sql.exec("RENAME TABLE reboot_hidden TO reboot");
    addReboot(null, null, null, "nub");
    focusMovesTo(nullptr);
    focusMovesTo(main->windowHandle()); // no activation of the session
    ASSERT_TRUE(main->isActiveWindow());
    EXPECT_TRUE(main->isVisible());
    timer1()->setInterval(200);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !main->isVisible(); }, 3000));
    EXPECT_EQ(boxes.boxes().back(), kMaintenance);
}

// Only the focus coming back from another window of the program is an
// activation; coming back from another application (or from no window)
// is not.
TEST_F(SupervisionTest, OnlyAWindowOfTheProgramMakesAnActivation)
{
    addUser("caja1", "Vendedor");
    signIn("caja1");
    timer1()->stop();
    addReboot(null, null, null, "nub");

    focusMovesTo(nullptr);
    focusMovesTo(main->windowHandle());
    ASSERT_TRUE(main->isActiveWindow());
    EXPECT_TRUE(boxes.boxes().empty()) << testing::PrintToString(boxes.boxes());
    EXPECT_TRUE(main->isVisible());

    // From another window of the program: the check runs and ends the run.
    visitAnotherWindow();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !main->isVisible(); }, 3000));
    EXPECT_EQ(boxes.boxes(), std::vector<Box>{kMaintenance});
}

// ---------------------------------------------------------------------------
// The activation as a window system moves it: Qt is told which window of
// the program has the focus now, or that none has (another application
// took it), as its platform plugin tells it.

enum class Focus {
    Away,        // to no window of the program
    Back,        // to the main window
    OtherWindow, // to another window of the program, which then hides
    Box,         // to a message box, which then closes
};

struct FocusCase {
    const char* name;
    std::vector<Focus> moves;
    int checks; // the checks the moves start (each reads reboot once)
};

void PrintTo(const FocusCase& c, std::ostream* os) { *os << c.name; }

class FocusTest : public SupervisionTest, public ::testing::WithParamInterface<FocusCase> {
protected:
    void move(Focus to)
    {
        switch (to) {
        case Focus::Away:
            focusMovesTo(nullptr);
            EXPECT_EQ(QGuiApplication::focusWindow(), nullptr);
            EXPECT_EQ(QApplication::activeWindow(), nullptr);
            break;
        case Focus::Back:
            focusMovesTo(main->windowHandle());
            EXPECT_TRUE(main->isActiveWindow());
            break;
        case Focus::OtherWindow: {
            QWidget other;
            other.show();
            focusMovesTo(other.windowHandle());
            EXPECT_TRUE(other.isActiveWindow());
            break;
        }
        case Focus::Box: {
            QMessageBox box(QMessageBox::Information, kCaption, "x");
            box.show();
            focusMovesTo(box.windowHandle());
            EXPECT_TRUE(box.isActiveWindow());
            break;
        }
        }
    }
};

TEST_P(FocusTest, OnlyAnotherWindowOfTheProgramStartsACheck)
{
    const FocusCase& c = GetParam();
    addUser("caja1", "Vendedor");
    signIn("caja1");
    ASSERT_TRUE(main->isActiveWindow());
    timer1()->stop();
    QSignalSpy reads(nubora::test::part<nubora::data::Query>(main.get(), "qreboot"), &nubora::data::Dataset::rowsReset);
    for (const Focus to : c.moves)
        move(to);
    QTest::qWait(100);
    EXPECT_EQ(reads.count(), c.checks);
    EXPECT_TRUE(main->isVisible());
    EXPECT_TRUE(boxes.boxes().empty()) << testing::PrintToString(boxes.boxes());
}

INSTANTIATE_TEST_SUITE_P(
    Moves, FocusTest,
    ::testing::Values(FocusCase{"AnotherApplication", {Focus::Away, Focus::Back}, 0},
                      FocusCase{"AnotherApplicationTwice", {Focus::Away, Focus::Back, Focus::Away, Focus::Back}, 0},
                      FocusCase{"ABoxThenNoWindow", {Focus::Box, Focus::Away, Focus::Back}, 0},
                      FocusCase{"NoWindowThenABox", {Focus::Away, Focus::Box, Focus::Back}, 0},
                      FocusCase{"AnotherWindow", {Focus::OtherWindow, Focus::Back}, 1},
                      // A closing window may pass the focus to no window first.
                      FocusCase{"AnotherWindowThenNoWindow", {Focus::OtherWindow, Focus::Away, Focus::Back}, 1},
                      FocusCase{"AnotherWindowThenAnotherApplication",
                                {Focus::OtherWindow, Focus::Back, Focus::Away, Focus::Back},
                                1}),
    [](const auto& info) { return std::string(info.param.name); });

// The client that stopped the system is never ended by its own marker:
// "Reanudar Sistema" stays at hand whatever the focus does.
TEST_F(SupervisionTest, TheStoppingClientGoesOnToResume)
{
    addUser("jefe", "Admin");
    signIn("jefe");
    action("DetenerSistema1")->trigger();
    const Box stopped{"nubora se ha Detenido correctamente!.", kCaption, BoxIcon::Warning};
    ASSERT_EQ(boxes.boxes(), std::vector<Box>{stopped});
    timer1()->setInterval(200);

    focusMovesTo(nullptr); // to another application and back
    focusMovesTo(main->windowHandle());
    reactivate();
    action("Acercadenubora1")->trigger(); // a child window, then the main window again
    settle();
    reactivate();
    QTest::qWait(700); // some ticks
    EXPECT_EQ(boxes.boxes(), std::vector<Box>{stopped});
    EXPECT_TRUE(main->isVisible());
    EXPECT_TRUE(action("ReanudarSistema2")->isVisible());

    action("ReanudarSistema2")->trigger();
    EXPECT_EQ(sql.scalar("SELECT COUNT(*) FROM reboot"), Value("0"));
    // Stopped by another workstation now, this client ends like any other.
    addReboot(null, null, null, "nub");
    EXPECT_TRUE(QTest::qWaitFor([&] { return !main->isVisible(); }, 3000));
    EXPECT_EQ(boxes.boxes().back(), kMaintenance);
}

// Whatever fails while the message is shown (here the box itself, as when
// a reason could not be laid out), the suspended or stopped run still ends
// with its record stamped.
TEST_F(SupervisionTest, AFailingMessageStillEndsTheRun)
{
    addUser("caja1", "Vendedor");
    for (const bool stop : {false, true}) {
        SCOPED_TRACE(stop ? "stop" : "suspension");
        sql.exec("TRUNCATE TABLE reboot");
        signIn("caja1");
        ASSERT_TRUE(main->isVisible());
        bool failed = false;
        boxes.onBox([&](const Box& box) {
            if (box.caption == kCaption && !failed) {
                failed = true;
                throw std::bad_alloc();
            }
        });
        timer1()->setInterval(200);
        if (stop)
            addReboot(null, null, null, "nub");
        else
            addReboot("3", "caja1", "<img src=\"/dev/zero\">", null);
        EXPECT_TRUE(QTest::qWaitFor([&] { return !main->isVisible(); }, 3000));
        EXPECT_TRUE(failed);
        EXPECT_FALSE(timer1()->isActive());
        endRun();
        EXPECT_EQ(loginRecordRow().at(0), Value("NO"));
        boxes.onBox({});
        boxes.clear();
    }
}

TEST_F(SupervisionTest, ForcedSignOutStampsTheRecordTwice)
{
    addUser("caja1", "Vendedor");
    addReboot("3", "caja1", "x", null);
    Row atMessage;
    boxes.onBox([&](const Box&) { atMessage = loginRecordRow(); });
    signIn("caja1");
    ASSERT_EQ(boxes.boxes().size(), 1u);
    EXPECT_EQ(atMessage.at(0), Value("NO"));
    EXPECT_EQ(atMessage.at(1), Value(QDate::currentDate().toString(Qt::ISODate).toStdString()));

    QTest::qWait(1100);
    endRun();
    const Row atEnd = loginRecordRow();
    EXPECT_EQ(atEnd.at(0), Value("NO"));
    EXPECT_GT(*atEnd.at(2), *atMessage.at(2)); // the later time of the end
}

// The end of a run stamps its own login record, not the user's others: one
// of the day before, one of another workstation. Where log has an id the
// record is found by it; in a key-less log by all of its columns, so a
// record identical to it (the same user at the same workstation in the
// same second) is stamped with it: no statement can tell the two apart.
TEST_F(SupervisionTest, TheEndStampsTheRunsOwnRecord)
{
    addUser("caja1", "Vendedor");
    signIn("caja1");
    ASSERT_TRUE(main->isVisible());
    const std::string columns = "usuario, fe_login, time_in, fe_exit, time_out, nhost, ip, estado";
    const std::string own = " FROM log WHERE " + main.recordCondition(sql);
    sql.exec("INSERT INTO log (" + columns +
             ") SELECT usuario, fe_login - INTERVAL 1 DAY, time_in, "
             "fe_exit - INTERVAL 1 DAY, time_out, nhost, ip, estado" +
             own);
    sql.exec("INSERT INTO log (" + columns +
             ") SELECT usuario, fe_login, time_in, fe_exit, time_out, 'caja-sur', "
             "ip, estado" +
             own);
    sql.exec("INSERT INTO log (" + columns + ") SELECT " + columns + own); // its twin, last

    endRun();
    EXPECT_TRUE(boxes.boxes().empty()) << testing::PrintToString(boxes.boxes());
    // The day before, the record and its twin, the other workstation.
    const std::vector<Row> stamped = sql.rows("SELECT estado FROM log ORDER BY nhost, fe_login, estado");
    if (nubora::test::shapeHasUserKeys())
        EXPECT_EQ(stamped, (std::vector<Row>{{"SI"}, {"NO"}, {"SI"}, {"SI"}}));
    else
        EXPECT_EQ(stamped, (std::vector<Row>{{"SI"}, {"NO"}, {"NO"}, {"SI"}}));
    EXPECT_EQ(loginRecordRow().at(0), Value("NO"));
}

TEST_F(SupervisionTest, ARunWithoutLoginRecordChangesNoRowOfLog)
{
    sql.exec("INSERT INTO log (usuario, fe_login, time_in, fe_exit, time_out, nhost, ip, estado) VALUES "
             "('caja1', '2026-12-01', '08:00:00', '2026-12-01', '08:00:00', 'caja-sur', '10.0.0.9', 'SI')");
    addReboot(null, null, null, "nub");
    const auto before = sql.rows("SELECT * FROM log");
    main.create().loginRecord().open(); // as after a refused sign-in
    main.show();
    ASSERT_TRUE(main->isActiveWindow());
    endRun();
    EXPECT_EQ(sql.rows("SELECT * FROM log"), before);
    EXPECT_TRUE(boxes.boxes().empty()) << testing::PrintToString(boxes.boxes());
}

// ---------------------------------------------------------------------------
// "Detener Sistema" and "Reanudar Sistema"

TEST_F(SupervisionTest, StopTwiceThenResumeRemovesEveryRow)
{
    addUser("jefe", "Admin");
    signIn("jefe");
    // The marker's literal holds on a server that takes double quotes for
    // names.
    auto* qx = nubora::test::part<nubora::data::Query>(main.get(), "qx");
    qx->setSql("SET SESSION sql_mode = CONCAT(@@sql_mode, ',ANSI_QUOTES')");
    qx->execSql();

    action("DetenerSistema1")->trigger();
    action("DetenerSistema1")->trigger();
    const Box stopped{"nubora se ha Detenido correctamente!.", kCaption, BoxIcon::Warning};
    EXPECT_EQ(boxes.boxes(), (std::vector<Box>{stopped, stopped}));
    EXPECT_EQ(sql.rows("SELECT id, usuario, comentario, rb FROM reboot"),
              (std::vector<Row>{{null, null, null, "nub"}, {null, null, null, "nub"}}));
    EXPECT_TRUE(main->isVisible()); // no stop check here: this client goes on

    addReboot("3", "caja1", "x", null);
    boxes.clear();
    action("ReanudarSistema2")->trigger();
    const Box resumed{"nubora se ha iniciado correctamente!.", kCaption, BoxIcon::Information};
    EXPECT_EQ(boxes.boxes(), std::vector<Box>{resumed});
    EXPECT_EQ(sql.scalar("SELECT COUNT(*) FROM reboot"), Value("0"));
    EXPECT_TRUE(main->isVisible());
}

// "Detener Sistema" whose answer does not come: the server stores the
// marker after nubora gave up waiting (the INSERT waits on the gap lock of
// a transaction this test holds, past a short wait for answers). The
// stopping client, which cannot tell whether the marker is there, stays to
// resume the system; another workstation ends at its next check.
class LostStopAnswerTest : public SupervisionTest {
protected:
    LostStopAnswerTest() : SupervisionTest(shortWait()) {}

    static nubora::test::SessionTarget shortWait()
    {
        nubora::test::SessionTarget target;
        target.adjust = [](nubora::data::Connection& db) { db.setReadTimeout(2); };
        return target;
    }
};

TEST_F(LostStopAnswerTest, TheStoppingClientStaysToResume)
{
    addUser("jefe", "Admin");
    addUser("caja1", "Vendedor");
    signIn("jefe");
    ASSERT_TRUE(main->isVisible());
    const std::string markers = "SELECT COUNT(*) FROM reboot WHERE rb = 'nub'";

    auto holder = nubora::test::TestDatabase::instance().connect();
    holder.exec("BEGIN");
    holder.rows("SELECT * FROM reboot FOR UPDATE");
    action("DetenerSistema1")->trigger();
    ASSERT_EQ(boxes.boxes().size(), 1u);
    EXPECT_EQ(boxes.boxes()[0].icon, BoxIcon::Error);
    EXPECT_TRUE(boxes.boxes()[0].text.startsWith("qx: ")) << boxes.boxes()[0].text.toStdString();
    EXPECT_EQ(sql.scalar(markers), Value("0"));
    holder.exec("COMMIT"); // the INSERT's thread goes on and stores the marker
    ASSERT_TRUE(QTest::qWaitFor([&] { return sql.scalar(markers) == Value("1"); }, 5000));

    // The stopping client's ticks find the marker and go on.
    timer1()->setInterval(200);
    QTest::qWait(800);
    EXPECT_TRUE(main->isVisible());
    EXPECT_EQ(boxes.boxes().size(), 1u) << testing::PrintToString(boxes.boxes());

    // Another workstation, shown now, ends at its first check.
    nubora::test::SignedInMain other({}, &boxes);
    other.signIn("caja1");
    EXPECT_FALSE(other->isVisible());
    EXPECT_EQ(boxes.boxes().back(), kMaintenance);
    EXPECT_EQ(boxes.boxes().size(), 2u);

    QTest::qWait(500);
    EXPECT_TRUE(main->isVisible());
    action("ReanudarSistema2")->trigger();
    EXPECT_EQ(sql.scalar("SELECT COUNT(*) FROM reboot"), Value("0"));
}

TEST_F(SupervisionTest, StopSignsOutAnAdministratorWhoseUserIsSuspended)
{
    addUser("jefe", "Admin");
    signIn("jefe");
    addReboot("3", "jefe", "Auditoria", null);
    action("DetenerSistema1")->trigger();
    EXPECT_EQ(boxes.boxes(), (std::vector<Box>{{"nubora se ha Detenido correctamente!.", kCaption, BoxIcon::Warning},
                                               suspended("Auditoria")}));
    EXPECT_FALSE(main->isVisible());
    EXPECT_EQ(loginRecordRow().at(0), Value("NO"));
}

TEST_F(SupervisionTest, FailedStopSaysNothingOfSuccess)
{
    addUser("jefe", "Admin");
    signIn("jefe");
    sql.exec("RENAME TABLE reboot TO reboot_hidden");
    action("DetenerSistema1")->trigger();
    sql.exec("RENAME TABLE reboot_hidden TO reboot");
    ASSERT_EQ(boxes.boxes().size(), 1u);
    EXPECT_EQ(boxes.boxes()[0].icon, BoxIcon::Error);
    EXPECT_TRUE(boxes.boxes()[0].text.contains("reboot")) << boxes.boxes()[0].text.toStdString();
    EXPECT_TRUE(main->isVisible());
    EXPECT_EQ(sql.scalar("SELECT COUNT(*) FROM reboot"), Value("0"));
}

// ---------------------------------------------------------------------------
// Real boxes, closed by the user after a moment; then the focus returns to
// the main window, as a window manager gives it back

class RealBoxTest : public SupervisionTest {
protected:
    RealBoxTest()
    {
        previous = nubora::widgets::setBoxSink([this](const Box& box) {
            shown.push_back(clock.elapsed());
            recorded.push_back(box);
            QMessageBox dialog(QMessageBox::Critical, box.caption, box.text, QMessageBox::Ok,
                               QApplication::activeWindow());
            QTimer::singleShot(30, &dialog, &QMessageBox::accept);
            dialog.exec();
            // The window manager gives the focus back to the main window.
            QTimer::singleShot(0, main.get(), [this] { main->activateWindow(); });
        });
        clock.start();
    }
    ~RealBoxTest() override { nubora::widgets::setBoxSink(std::move(previous)); }

    nubora::widgets::BoxSink previous;
    QElapsedTimer clock;
    std::vector<qint64> shown;
    std::vector<Box> recorded;
};

TEST_F(RealBoxTest, ClosingTheErrorBoxStartsNoNewCheck)
{
    addUser("caja1", "Vendedor");
    signIn("caja1");
    ASSERT_TRUE(recorded.empty());
    sql.exec("RENAME TABLE reboot TO reboot_hidden"); // lasts until the fixture gives it back

    reactivate(); // the check fails; its box closes and the focus comes back
    QTest::qWait(1500);
    ASSERT_EQ(recorded.size(), 1u);
    EXPECT_EQ(recorded[0].icon, BoxIcon::Error);
    EXPECT_TRUE(recorded[0].text.startsWith("qreboot: ")) << recorded[0].text.toStdString();

    // Within the period after a failure, activations wait.
    reactivate();
    QTest::qWait(300);
    EXPECT_EQ(recorded.size(), 1u);
    EXPECT_TRUE(main->isVisible());
}

TEST_F(RealBoxTest, TicksReportALastingFailureOncePerPeriod)
{
    addUser("caja1", "Vendedor");
    signIn("caja1");
    sql.exec("RENAME TABLE reboot TO reboot_hidden"); // lasts until the fixture gives it back
    timer1()->setInterval(400);
    QTest::qWait(2100);
    ASSERT_GE(recorded.size(), 3u); // the timer keeps running
    for (size_t i = 1; i < shown.size(); ++i)
        EXPECT_GE(shown[i] - shown[i - 1], 300) << i;
    EXPECT_TRUE(timer1()->isActive());
    EXPECT_TRUE(main->isVisible());
}

TEST_F(RealBoxTest, ClosingTheStopBoxLeavesTheAdministratorsClientRunning)
{
    addUser("jefe", "Admin");
    signIn("jefe");
    action("DetenerSistema1")->trigger();
    ASSERT_TRUE(QTest::qWaitForWindowActive(main.get()));
    QTest::qWait(300);
    EXPECT_EQ(recorded, (std::vector<Box>{{"nubora se ha Detenido correctamente!.", kCaption, BoxIcon::Warning}}));
    EXPECT_TRUE(main->isVisible());
}

} // namespace
