// A signed-in workstation while its server goes away and comes back:
// stopped, killed, hung. The main window supervises, the inventory window
// and a product edit window are open with a change typed. Nothing typed is
// lost, no wait outlasts the connection's timeouts, the supervision shows
// at most one box per period and goes on by itself, and the change is
// saved once the server is back. The test has a server of its own.
#include "catalog_fixture.h"
#include "menu.h"
#include "ownserver.h"
#include "session_fixture.h"
#include "ucbanco.h"
#include "ueproducto.h"

#include <chrono>

namespace nubora::test {
namespace {

using Clock = std::chrono::steady_clock;
using data::Connection;

double secondsSince(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

SessionTarget ownServer()
{
    OwnServer& server = OwnServer::instance();
    if (!server.isRunning())
        server.start();
    return {server.access(), OwnServer::database()};
}

class Outage : public SessionTest {
protected:
    Outage() : SessionTest(ownServer()), server(OwnServer::instance())
    {
        for (const char* table : {"productos", "empresas", "proveedores"})
            sql.exec(std::string("DELETE FROM ") + table);
        for (const char* statement : kCatalogSql)
            sql.exec(statement);
        addUser("admin", "Admin");
        boxes.onBox([this](const widgets::Box& box) { shown.push_back({Clock::now(), box}); });
    }
    ~Outage() override
    {
        server.resume();
        if (!server.isRunning())
            server.start();
    }

    // Inventarios > Ajustes de Inventario, a search for "Café molido", and
    // "Editar Producto" on its one result with a new description typed and
    // a company and supplier chosen.
    void startEditing()
    {
        inventory = openInventory(*main);
        ASSERT_NE(inventory, nullptr);
        parts(inventory).Edit1->setText(QStringLiteral("Café molido"));
        ASSERT_EQ(parts(inventory).q3->recordCount(), 1);
        editor = press<Teproducto>(*main, parts(inventory).Button3);
        ASSERT_NE(editor, nullptr);
        const ProductParts p = parts(editor);
        retype(p.DBEdit2, QStringLiteral("Molido fino 500 g"));
        choose(p.caja, QStringLiteral("EMP02"));
        choose(p.prove, QStringLiteral("PRV02"));
    }

    // Presses "Aceptar" and says how long the window was held.
    double accept()
    {
        const auto start = Clock::now();
        QTest::mouseClick(parts(editor).Button1, Qt::LeftButton);
        const double held = secondsSince(start);
        // A closed window goes; no timer runs here (a tick under a hung
        // server holds the loop for a connect timeout).
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return held;
    }

    struct Shown {
        Clock::time_point at;
        widgets::Box box;
    };

    OwnServer& server;
    Tainventario* inventory = nullptr;
    QPointer<Teproducto> editor;
    std::vector<Shown> shown;
};

struct Away {
    const char* name;
    void (OwnServer::*leave)();
    void (OwnServer::*back)();
    double longestWait; // seconds a statement may hold the window while the server is away
    size_t ticks;       // supervision reports to wait for while it is away
};

class ServerAway : public Outage, public ::testing::WithParamInterface<Away> {};

TEST_P(ServerAway, TheTypedChangeIsKeptAndSavedWhenTheServerIsBack)
{
    const Away away = GetParam();
    signIn("admin");
    ASSERT_NO_FATAL_FAILURE(startEditing());
    const int period = 400;
    timer1()->setInterval(period);
    shown.clear();

    // Through a reference of its own: GCC's UndefinedBehaviorSanitizer
    // misreads a call through a member pointer on a reference member.
    OwnServer& own = server;
    (own.*away.leave)();
    EXPECT_LT(accept(), away.longestWait + 3.0);
    ASSERT_GE(shown.size(), 1u);
    EXPECT_EQ(shown[0].box.icon, widgets::BoxIcon::Error);
    EXPECT_TRUE(shown[0].box.text.startsWith("t1: ")) << shown[0].box.text.toStdString();
    for (size_t i = 1; i < shown.size(); ++i) // the supervision's, when a tick came due meanwhile
        EXPECT_TRUE(shown[i].box.text.startsWith("qreboot: ")) << shown[i].box.text.toStdString();
    ASSERT_TRUE(editor) << "the window stays open for another try";
    EXPECT_EQ(parts(editor).DBEdit2->text(), QStringLiteral("Molido fino 500 g"));
    EXPECT_EQ(parts(inventory).t1->state(), data::Dataset::State::Edit);

    // While the server is away the supervision reports it at most once a
    // period, and each report waits no longer than a connect.
    shown.clear();
    const auto outage = Clock::now();
    const size_t reports = away.ticks;
    const double limit = double(reports) * (period / 1000.0 + Connection::kConnectTimeout) + 3;
    // Short slices of the event loop: a tick that holds the loop returns as soon as it is done.
    while (shown.size() < reports && secondsSince(outage) < limit)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_GE(shown.size(), reports);
    EXPECT_LT(secondsSince(outage), limit);
    ASSERT_GE(shown.size(), 1u);
    for (size_t i = 0; i < shown.size(); ++i) {
        EXPECT_TRUE(shown[i].box.text.startsWith("qreboot: ")) << shown[i].box.text.toStdString();
        if (i > 0) {
            EXPECT_GE(std::chrono::duration<double>(shown[i].at - shown[i - 1].at).count(), 0.9 * period / 1000);
        }
    }
    EXPECT_TRUE(main->isVisible());

    // Back: the ticks go on without a word, the typed change is saved by
    // the next "Aceptar", and searching works again.
    (own.*away.back)();
    shown.clear();
    QTest::qWait(3 * period);
    EXPECT_TRUE(shown.empty()) << shown[0].box.text.toStdString();
    EXPECT_TRUE(timer1()->isActive());
    ASSERT_TRUE(editor);
    accept();
    EXPECT_TRUE(shown.empty()) << shown[0].box.text.toStdString();
    EXPECT_FALSE(editor) << "saved, the window closes";
    EXPECT_EQ(sql.scalar("SELECT CONCAT_WS('|', descripcion, cve_empresa, cve_prov) FROM productos WHERE id = 1"),
              "Molido fino 500 g|EMP02|PRV02");
    parts(inventory).Edit1->setText(QStringLiteral("fino"));
    EXPECT_EQ(parts(inventory).q3->recordCount(), 1);

    // The sign-out stamp reaches the server at the end of the run.
    endRun();
    EXPECT_EQ(loginRecordRow().at(0), "NO");
}

INSTANTIATE_TEST_SUITE_P(Outage, ServerAway,
                         ::testing::Values(Away{"stopped", &OwnServer::stop, &OwnServer::start, 1.0, 3},
                                           Away{"killed", &OwnServer::kill, &OwnServer::start, 1.0, 3},
                                           Away{"hung", &OwnServer::hang, &OwnServer::resume,
                                                double(Connection::kReadTimeout), 2}),
                         [](const auto& info) { return std::string(info.param.name); });

// A keystroke in the search box while the server hangs holds the window
// for one read timeout, then shows one box; the next keystroke after the
// server is back searches as before.
TEST_F(Outage, ASearchUnderAHungServerEndsInOneBox)
{
    signIn("admin");
    inventory = openInventory(*main);
    ASSERT_NE(inventory, nullptr);
    QLineEdit* search = parts(inventory).Edit1;
    search->setFocus();
    search->selectAll();
    QTest::keyClick(search, Qt::Key_Delete);
    shown.clear();

    server.hang();
    const auto start = Clock::now();
    QTest::keyClicks(search, QStringLiteral("C"));
    const double held = secondsSince(start);
    EXPECT_LT(held, Connection::kReadTimeout + 3.0);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_TRUE(shown[0].box.text.startsWith("q3: Lost connection")) << shown[0].box.text.toStdString();
    EXPECT_EQ(search->text(), "C") << "the text typed stays";

    server.resume();
    shown.clear();
    QTest::keyClicks(search, QStringLiteral("af"));
    EXPECT_TRUE(shown.empty()) << shown[0].box.text.toStdString();
    EXPECT_EQ(parts(inventory).q3->recordCount(), 2);
}

// The supervision ends the run (the user suspended) while a bank window
// holds an edit that the server refuses: closing the working windows shows
// the refusal, and the run ends all the same. A suspended user does not go
// on working because a window could not save.
TEST_F(Outage, ASuspensionEndsTheRunThoughAWindowCannotSave)
{
    sql.exec("DELETE FROM bancos");
    sql.exec("INSERT INTO bancos (nombre, saldo_final) VALUES ('Banco Uno', 100)");
    signIn("admin");
    Tcbanco* bank = openFromMenu<Tcbanco>(*main, "Consultarsaldos1");
    ASSERT_NE(bank, nullptr);
    QTest::mouseClick(part<QPushButton>(bank, "Button1"), Qt::LeftButton);
    retype(part<QLineEdit>(bank, "DBEdit5"), QStringLiteral("777.77"));
    timer1()->setInterval(200);
    sql.exec("RENAME TABLE bancos TO bancos_away");
    shown.clear();
    addReboot("3", "admin", "Fin de turno", std::nullopt);
    const bool ended = QTest::qWaitFor([&] { return !main->isVisible(); }, 5000);
    sql.exec("RENAME TABLE bancos_away TO bancos");
    EXPECT_TRUE(ended);
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[0].box.icon, widgets::BoxIcon::Information);
    EXPECT_TRUE(shown[1].box.text.startsWith("t1: ")) << shown[1].box.text.toStdString();
    EXPECT_EQ(sql.scalar("SELECT " + money("saldo_final") + " FROM bancos"), "100.00");
    endRun();
    EXPECT_EQ(loginRecordRow().at(0), "NO");
}

} // namespace
} // namespace nubora::test
