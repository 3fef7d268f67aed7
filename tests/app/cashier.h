// A cashier's nubora in a process of its own: the whole program (server
// selection, login) run by this test binary again, as a second workstation
// runs it. The cashier picks the first server profile, signs in with the
// name and password it is given, and prints a line for each box it is
// shown, "SIGNED-IN" once its main window names the user, and "ENDED" when
// the program ended by itself.
//
// runCashier() is the body of the test the second process runs;
// CashierProcess starts that process and reads what it says.
#pragma once

#include "forms.h"
#include "messagebox.h"
#include "parts.h"
#include "program.h"
#include "ulogin.h"
#include "uservidor.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace nubora::test {

inline constexpr const char* kCashierUser = "NUBORA_CASHIER_USER";
inline constexpr const char* kCashierPassword = "NUBORA_CASHIER_PASSWORD";

// One line per box, its line breaks shown as \r and \n.
inline std::string boxLine(const widgets::Box& box)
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

inline void say(const std::string& line)
{
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
}

// The cashier's process: skipped unless started by CashierProcess. It
// gives up after 'seconds'.
inline void runCashier(int seconds)
{
    const QByteArray user = qgetenv(kCashierUser);
    if (user.isEmpty())
        GTEST_SKIP() << "run by the two-client tests only";
    const QByteArray password = qgetenv(kCashierPassword);
    QStandardPaths::setTestModeEnabled(true);
    QTemporaryDir work;
    QDir::setCurrent(work.path());
    QFile notes(kNotesFile);
    ASSERT_TRUE(notes.open(QIODevice::WriteOnly));
    notes.write("Caja 2\n");
    notes.close();
    widgets::BoxRecorder boxes;
    boxes.onBox([](const widgets::Box& box) { say(boxLine(box)); });

    // The cashier, every 20 ms: picks the profile and signs in.
    bool chose = false, typed = false, signedIn = false;
    QTimer hands;
    hands.setInterval(20);
    QObject::connect(&hands, &QTimer::timeout, [&] {
        QWidget* top = QApplication::activeModalWidget();
        if (auto* s = qobject_cast<Tservidor*>(top); s && !chose) {
            chose = true;
            auto* profiles = part<QComboBox>(s, "ComboBox1");
            profiles->setCurrentIndex(0);
            emit profiles->activated(0);
            part<QPushButton>(s, "Button2")->click();
        } else if (auto* l = qobject_cast<Tlogin*>(top); l && !typed) {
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
    QTimer::singleShot(seconds * 1000, qApp, [] {
        say("STILL-RUNNING");
        QCoreApplication::exit(3);
    });
    EXPECT_EQ(runProgram(), 0);
    say("ENDED");
}

// The parent's side: starts the cashier's process (the test 'test' of this
// binary) and collects its lines.
class CashierProcess {
public:
    explicit CashierProcess(const char* test) : test_(test)
    {
        process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        QObject::connect(&process, &QProcess::readyReadStandardOutput, [this] {
            while (process.canReadLine())
                said.push_back(process.readLine().trimmed().toStdString());
        });
    }

    ~CashierProcess()
    {
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished();
        }
    }

    void start(const QString& user, const QString& password)
    {
        said.clear();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(kCashierUser, user);
        env.insert(kCashierPassword, password);
        process.setProcessEnvironment(env);
        process.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=") + test_});
        ASSERT_TRUE(process.waitForStarted());
    }

    bool hasSaid(const std::string& line) const { return std::find(said.begin(), said.end(), line) != said.end(); }

    // A line starting with 'prefix', within 'ms'.
    bool waitFor(const std::string& prefix, int ms)
    {
        return QTest::qWaitFor(
            [&] {
                return std::any_of(said.begin(), said.end(),
                                   [&](const std::string& l) { return l.rfind(prefix, 0) == 0; });
            },
            ms);
    }

    bool running() const { return process.state() != QProcess::NotRunning; }

    // The process ended by itself within 'ms', its test passed.
    void expectEnded(int ms)
    {
        EXPECT_TRUE(QTest::qWaitFor([this] { return !running(); }, ms));
        EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(process.exitCode(), 0);
        EXPECT_TRUE(hasSaid("ENDED")) << testing::PrintToString(said);
    }

    QProcess process;
    std::vector<std::string> said;

private:
    QString test_;
};

} // namespace nubora::test
