// The run: the sign-in chain from the main window's first show, and how a
// termination request anywhere in it ends the run without the main window
// ever showing. The user signs in against the real server, with a server
// profile stored beside the executable.
#include "boxprint.h"
#include "data_fixture.h"
#include "forms.h"
#include "parts.h"
#include "program.h"
#include "ulogin.h"
#include "umain.h"
#include "uservidor.h"
#include "usplash.h"
#include "workstation_fixture.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>
#include <QWindow>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

namespace {

// What the user does in each window of the chain.
enum class Act { Wait, Ok, Cancel, CloseBox };

struct Case {
    const char* name;
    Act inSplash, inServidor, inLogin;
    bool signsIn;
    std::vector<std::string> seen; // the modal windows, in the order they showed
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

// Shown on the screen, not only about to be: a widget counts as visible
// from the start of its show handler, its window only once it is mapped.
bool onScreen(QWidget* w)
{
    return w && w->windowHandle() && w->windowHandle()->isVisible() && w->windowHandle()->isExposed();
}

// Sees every event of the run: notes whether the main window's window was
// ever exposed on the screen, however briefly.
class ExposureWatch : public QObject {
public:
    bool mainExposed = false;

protected:
    bool eventFilter(QObject* receiver, QEvent* event) override
    {
        if (event->type() == QEvent::Expose && nubora::main && receiver == nubora::main->windowHandle() &&
            nubora::main->windowHandle()->isExposed())
            mainExposed = true;
        return false;
    }
};

// A workstation with one server profile, the test server's, and a
// database with one account.
class ChainTest : public ::testing::TestWithParam<Case> {
protected:
    ChainTest() : sql(nubora::test::TestDatabase::instance().connect("utf8mb4"))
    {
        sql.exec("DELETE FROM log");
        sql.exec("DELETE FROM users");
        sql.exec("INSERT INTO users (usuario, password, grupo) VALUES ('caja1', 'Caja2026', 'Vendedor')");
        nubora::test::saveTestServerProfile();
        home = QDir::currentPath();
        QDir::setCurrent(work.path());
        QFile notes(nubora::kNotesFile);
        EXPECT_TRUE(notes.open(QIODevice::WriteOnly));
        notes.write("Mantenimiento: domingo\n");
        nubora::chosenServer = {};
    }
    ~ChainTest() override { QDir::setCurrent(home); }

    nubora::test::SqlConnection sql;
    QTemporaryDir work;
    QString home;
    nubora::widgets::BoxRecorder boxes;
};

TEST_P(ChainTest, EndsOrSignsIn)
{
    const Case& c = GetParam();
    std::vector<std::string> seen;
    bool mainEverVisible = false;
    bool mainVisibleWhileModal = false;
    QString captionAtSignIn;

    // The user, every 20 ms: looks at the window on top and acts in it once.
    QTimer user;
    user.setInterval(20);
    std::vector<QWidget*> done;
    QObject::connect(&user, &QTimer::timeout, [&] {
        if (onScreen(nubora::main)) {
            mainEverVisible = true;
            if (QApplication::activeModalWidget())
                mainVisibleWhileModal = true;
        }
        QWidget* top = QApplication::activeModalWidget();
        if (!top) {
            if (onScreen(nubora::main)) {
                captionAtSignIn = nubora::main->windowTitle();
                nubora::main->close(); // "Salir"
            }
            return;
        }
        const std::string name = top->objectName().toStdString();
        if (seen.empty() || seen.back() != name)
            seen.push_back(name);
        if (std::find(done.begin(), done.end(), top) != done.end())
            return;
        Act act = Act::Wait;
        QPushButton* ok = nullptr;
        QPushButton* cancel = nullptr;
        if (top == nubora::splash) {
            act = c.inSplash;
        } else if (auto* s = qobject_cast<nubora::Tservidor*>(top)) {
            using nubora::test::part;
            act = c.inServidor, ok = part<QPushButton>(s, "Button2"), cancel = part<QPushButton>(s, "Button1");
            if (act == Act::Ok) { // picks the only profile first
                auto* profiles = part<QComboBox>(s, "ComboBox1");
                profiles->setCurrentIndex(0);
                emit profiles->activated(0);
            }
        } else if (auto* l = qobject_cast<nubora::Tlogin*>(top)) {
            using nubora::test::part;
            act = c.inLogin, ok = part<QPushButton>(l, "Button1"), cancel = part<QPushButton>(l, "Button2");
            part<QLineEdit>(l, "Edit1")->setText("caja1");
            part<QLineEdit>(l, "Edit2")->setText("Caja2026");
        }
        if (act == Act::Wait)
            return;
        done.push_back(top);
        if (act == Act::Ok)
            ok->click();
        else if (act == Act::Cancel && cancel)
            cancel->click();
        else
            top->close(); // the window manager's close command
    });
    user.start();

    ExposureWatch watch;
    qApp->installEventFilter(&watch);
    bool visibleAtEnd = true;
    const auto end = QObject::connect(qApp, &QCoreApplication::aboutToQuit,
                                      [&] { visibleAtEnd = nubora::main && nubora::main->isVisible(); });
    nubora::runProgram();
    qApp->removeEventFilter(&watch);
    QObject::disconnect(end);

    EXPECT_EQ(seen, c.seen);
    EXPECT_FALSE(mainVisibleWhileModal);
    EXPECT_EQ(mainEverVisible, c.signsIn);
#ifndef _WIN32
    // (The Windows build's offscreen platform makes the main window's native
    // window visible before the show event that starts the chain, while the
    // window itself stays hidden: there only mainEverVisible tells.)
    EXPECT_EQ(watch.mainExposed, c.signsIn);
#endif
    EXPECT_FALSE(visibleAtEnd); // closed, whichever way the run ended
    if (c.signsIn) {
        EXPECT_EQ(captionAtSignIn, "nubora - Open Source Version - Conectado como caja1 en " +
                                       QString::fromStdString(nubora::test::ServerAccess::fromEnvironment().host));
    }
    // A sign-in wrote one login record, closed when the run ended.
    EXPECT_EQ(sql.scalar("SELECT COUNT(*) FROM log"), c.signsIn ? "1" : "0");
    EXPECT_EQ(sql.scalar("SELECT COUNT(*) FROM log WHERE usuario = 'caja1' AND estado = 'NO'"), c.signsIn ? "1" : "0");
    EXPECT_TRUE(boxes.boxes().empty()) << ::testing::PrintToString(boxes.boxes());
    EXPECT_EQ(nubora::main, nullptr);
    EXPECT_EQ(nubora::login, nullptr);
}

const std::vector<std::string> chain = {"splash", "servidor", "login"};

INSTANTIATE_TEST_SUITE_P(
    Chain, ChainTest,
    ::testing::Values(Case{"SplashClosed", Act::CloseBox, Act::Ok, Act::Ok, false, {"splash"}},
                      Case{"ServidorSalir", Act::Wait, Act::Cancel, Act::Ok, false, {"splash", "servidor"}},
                      Case{"LoginCancelar", Act::Wait, Act::Ok, Act::Cancel, false, chain},
                      Case{"LoginCloseBox", Act::Wait, Act::Ok, Act::CloseBox, false, chain},
                      Case{"SignedIn", Act::Wait, Act::Ok, Act::Ok, true, chain}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
