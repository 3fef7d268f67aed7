// Two nubora clients on one database, as two workstations run them: this
// process is the administrator's, signed in; the other is a second process
// running the whole program (server selection, login) as a cashier. They
// meet only through the server: a block written here signs the cashier out
// within one supervision period, and a system stopped here ends a cashier
// who signs in afterwards.
//
// The cashier's process is this binary again, running only the test
// Cashier.RunsTheProgram; it prints every box it is shown on its output.
#include "session_fixture.h"

#include "datagrid.h"
#include "program.h"
#include "ulogin.h"
#include "uquien.h"
#include "uservidor.h"
#include "usplash.h"
#include "workstation_fixture.h"

#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QWindow>

#include <cstdio>
#include <string>

namespace {

using nubora::test::part;
using nubora::test::Value;

constexpr const char* kUserVariable = "NUBORA_CASHIER_USER";
constexpr const char* kPasswordVariable = "NUBORA_CASHIER_PASSWORD";

// One line per box, its line breaks shown as \r and \n.
std::string boxLine(const nubora::widgets::Box& box)
{
    std::string line = "BOX " + box.caption.toStdString() + "|";
    for (const char c : box.text.toStdString()) {
        if (c == '\r')
            line += "\\r";
        else if (c == '\n')
            line += "\\n";
        else
            line += c;
    }
    return line;
}

void say(const std::string& line)
{
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
}

// ---------------------------------------------------------------------------
// The cashier's process

TEST(Cashier, RunsTheProgram)
{
    const QByteArray user = qgetenv(kUserVariable);
    if (user.isEmpty())
        GTEST_SKIP() << "run by the two-client tests only";
    const QByteArray password = qgetenv(kPasswordVariable);
    QStandardPaths::setTestModeEnabled(true);
    QTemporaryDir work;
    QDir::setCurrent(work.path());
    QFile notes(nubora::kNotesFile);
    ASSERT_TRUE(notes.open(QIODevice::WriteOnly));
    notes.write("Caja 2\n");
    notes.close();
    nubora::widgets::BoxRecorder boxes;
    boxes.onBox([](const nubora::widgets::Box& box) { say(boxLine(box)); });

    // The cashier, every 20 ms: picks the profile and signs in.
    bool chose = false, typed = false, signedIn = false;
    QTimer hands;
    hands.setInterval(20);
    QObject::connect(&hands, &QTimer::timeout, [&] {
        QWidget* top = QApplication::activeModalWidget();
        if (auto* s = qobject_cast<nubora::Tservidor*>(top); s && !chose) {
            chose = true;
            auto* profiles = part<QComboBox>(s, "ComboBox1");
            profiles->setCurrentIndex(0);
            emit profiles->activated(0);
            part<QPushButton>(s, "Button2")->click();
        } else if (auto* l = qobject_cast<nubora::Tlogin*>(top); l && !typed) {
            typed = true;
            part<QLineEdit>(l, "Edit1")->setText(QString::fromUtf8(user));
            part<QLineEdit>(l, "Edit2")->setText(QString::fromUtf8(password));
            part<QPushButton>(l, "Button1")->click();
        } else if (!top && nubora::main && !signedIn &&
                   nubora::main->windowTitle().startsWith("nubora - Open Source Version - Conectado como")) {
            // The caption of a sign-in: the login record is written.
            signedIn = true;
            say("SIGNED-IN");
        }
    });
    hands.start();
    QTimer::singleShot(60000, qApp, [] {
        say("STILL-RUNNING");
        QCoreApplication::exit(3);
    });
    EXPECT_EQ(nubora::runProgram(), 0);
    say("ENDED");
}

// ---------------------------------------------------------------------------
// The administrator's process

class TwoClientsTest : public nubora::test::SessionTest {
protected:
    TwoClientsTest()
    {
        sql.exec("INSERT INTO users (usuario, password, grupo) VALUES ('caja1', 'Caja2026', 'Vendedor')");
        addUser("jefe", "Admin");
        nubora::test::saveTestServerProfile();
        cashier.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        QObject::connect(&cashier, &QProcess::readyReadStandardOutput, [this] {
            while (cashier.canReadLine())
                said.push_back(cashier.readLine().trimmed().toStdString());
        });
    }

    ~TwoClientsTest() override
    {
        if (cashier.state() != QProcess::NotRunning) {
            cashier.kill();
            cashier.waitForFinished();
        }
    }

    void startCashier()
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(kUserVariable, "caja1");
        env.insert(kPasswordVariable, "Caja2026");
        cashier.setProcessEnvironment(env);
        cashier.start(QCoreApplication::applicationFilePath(), {"--gtest_filter=Cashier.RunsTheProgram"});
        ASSERT_TRUE(cashier.waitForStarted());
    }

    bool cashierSaid(const std::string& line) const
    {
        return std::find(said.begin(), said.end(), line) != said.end();
    }

    // The cashier's process ended by itself, its test passed.
    void expectCashierEnded(int withinMs)
    {
        EXPECT_TRUE(QTest::qWaitFor([this] { return cashier.state() == QProcess::NotRunning; }, withinMs));
        EXPECT_EQ(cashier.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(cashier.exitCode(), 0);
        EXPECT_TRUE(cashierSaid("ENDED")) << testing::PrintToString(said);
    }

    Value cashierRecord() { return sql.scalar("SELECT estado FROM log WHERE usuario = 'caja1'"); }

    QProcess cashier;
    std::vector<std::string> said;
};

TEST_F(TwoClientsTest, ABlockSignsTheCashierOutWithinOnePeriod)
{
    startCashier();
    ASSERT_TRUE(QTest::qWaitFor([this] { return cashierSaid("SIGNED-IN"); }, 30000)) << testing::PrintToString(said);
    ASSERT_EQ(cashierRecord(), Value("SI"));

    signIn("jefe");
    ASSERT_TRUE(main->isVisible());
    part<QAction>(main.get(), "Quienestaconectado1")->trigger();
    settle();
    const QList<QMdiSubWindow*> children = main->mdiArea()->subWindowList();
    ASSERT_EQ(children.size(), 1);
    auto* quien = qobject_cast<nubora::Tquien*>(children[0]->widget());
    ASSERT_NE(quien, nullptr);
    EXPECT_EQ(part<nubora::widgets::DataGrid>(quien, "DBGrid1")->model()->rowCount(), 2);   // both signed in

    // The administrator picks caja1 among the users and blocks it with a reason.
    ASSERT_TRUE(part<nubora::data::Query>(quien, "q3")->locate("usuario", "caja1"));
    QTest::mouseClick(part<QPushButton>(quien, "Button1"), Qt::LeftButton);
    QWidget* reasonDialog = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->objectName() == "comentarios" && w->isVisible())
            reasonDialog = w;
    ASSERT_NE(reasonDialog, nullptr);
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
        << testing::PrintToString(said);
    EXPECT_EQ(cashierRecord(), Value("NO"));
    EXPECT_EQ(sql.scalar("SELECT estado FROM log WHERE usuario = 'jefe'"), Value("SI"));

    // The connected list, refreshed, no longer has the cashier.
    QTest::mouseClick(part<QPushButton>(quien, "Button3"), Qt::LeftButton);
    EXPECT_EQ(part<nubora::widgets::DataGrid>(quien, "DBGrid1")->model()->rowCount(), 1);
    EXPECT_TRUE(main->isVisible());
    EXPECT_TRUE(boxes.boxes().empty()) << testing::PrintToString(boxes.boxes());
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
        << testing::PrintToString(said);
    EXPECT_EQ(cashierRecord(), Value("NO"));   // signed in, then closed at the end

    // Resumed, the cashier works again.
    part<QAction>(main.get(), "ReanudarSistema2")->trigger();
    said.clear();
    sql.exec("DELETE FROM log WHERE usuario = 'caja1'");
    startCashier();
    EXPECT_TRUE(QTest::qWaitFor([this] { return cashierSaid("SIGNED-IN"); }, 30000)) << testing::PrintToString(said);
    EXPECT_EQ(cashierRecord(), Value("SI"));
}

} // namespace
