// A main window signed in as sign-in leaves it, on a test database: created
// and connected as the program does it, the login record of the run written
// through tlog and current there, shown maximized and active, every message
// box recorded. While it lives, the program-wide references name its
// windows (nubora::main, nubora::login and, when given, nubora::servidor).
//
// The test fixtures of the windows that run inside a main window are thin
// layers over this one (SessionTest, CatalogTest), and so is a second
// workstation in the same process or in one of its own.
#pragma once

#include "data_fixture.h"
#include "forms.h"
#include "menu.h"
#include "messagebox.h"
#include "parts.h"
#include "signedin.h"
#include "umain.h"
#include "window_reference.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDateTime>
#include <QTest>
#include <QTimer>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>

namespace nubora::test {

// The server and database a main window runs on, and the account its
// connection signs in with (a profile's account under server accounts).
struct SessionTarget {
    ServerAccess access = ServerAccess::fromEnvironment();
    std::string database = TestDatabase::instance().name();
    // Whatever else the main window's connection is given before it opens
    // (further hosts, a shorter read timeout).
    std::function<void(data::Connection&)> adjust = {};
};

class SignedInMain {
public:
    // 'boxes', when given, records this window's boxes (several
    // workstations of one test share one); else the window has its own.
    explicit SignedInMain(SessionTarget where = {}, widgets::BoxRecorder* boxes = nullptr)
        : target_(std::move(where)), sharedBoxes_(boxes)
    {
        if (!sharedBoxes_)
            ownBoxes_.emplace();
    }

    ~SignedInMain() { end(); }

    SignedInMain(const SignedInMain&) = delete;
    SignedInMain& operator=(const SignedInMain&) = delete;

    // The login dialog the window's first show runs: by default one that
    // signs in as soon as it shows; a test of the sign-in gives the
    // program's own (and its server selection window). Pointed at when the
    // window shows.
    // Both are named at once as well; null releases the name.
    void useLoginDialog(QDialog* dialog)
    {
        loginDialog_ = dialog;
        login_.set(dialog);
    }
    void useServerWindow(QDialog* window) { servidor_.set(window); }

    // A new main window (the one before it, if any, ended), connected as
    // the target says, not shown yet. It is the program's main window.
    Tmain& create()
    {
        end();
        main_ = std::make_unique<Tmain>();
        mainRef_.set(main_.get());
        configure(main_->connection(), target_.access, target_.database);
        if (target_.adjust)
            target_.adjust(main_->connection());
        main_->connection().open();
        return *main_;
    }

    // Writes the login record of 'user' (the name as typed) through tlog, as
    // sign-in writes it, and tells the window: from here on it supervises.
    void writeLoginRecord(const QString& user)
    {
        data::Table& tlog = main_->loginRecord();
        tlog.open();
        tlog.insert();
        const QDateTime now = QDateTime::currentDateTime();
        tlog.fieldByName("usuario").setAsString(user);
        for (const char* stamp : {"fe_login", "time_in", "fe_exit", "time_out"})
            tlog.fieldByName(stamp).setAsDateTime(now);
        const SignInValues written{user.toStdString(), now.toString(QStringLiteral("yyyy-MM-dd")).toStdString(),
                                   now.toString(QStringLiteral("HH:mm:ss")).toStdString(), "caja-norte",
                                   "192.168.1.20"};
        tlog.fieldByName("nhost").setAsString(QString::fromStdString(written.host));
        tlog.fieldByName("ip").setAsString(QString::fromStdString(written.ip));
        tlog.fieldByName("estado").setAsString("SI");
        tlog.post();
        record_ = written;
        recordId_ = shapeHasUserKeys() ? tlog.fieldByName("id").asString().toStdString() : std::string();
        main_->loginRecordOpened();
    }

    // Shows the window maximized (its first show runs the login dialog) and
    // activates it: active, or ended by its first activation.
    void show()
    {
        login_.set(loginDialog_ ? loginDialog_ : &signedIn_);
        main_->showMaximized();
        main_->activateWindow();
        EXPECT_TRUE(QTest::qWaitFor([this] { return main_->isActiveWindow() || !main_->isVisible(); }))
            << "the main window neither became active nor ended";
        settle();
    }

    // Signed in as 'user': connected, the login record written, shown.
    void signIn(const QString& user)
    {
        create();
        writeLoginRecord(user);
        show();
    }

    // Connected and shown without a login record, as a run that wrote none:
    // the window supervises nothing and changes no row of log.
    void open()
    {
        create();
        show();
    }

    // The window closed (the run ends) and was destroyed; the references
    // are cleared first, as the program entry clears them.
    void end()
    {
        if (!main_)
            return;
        login_.release();
        servidor_.release();
        mainRef_.release();
        main_.reset();
        settle();
    }

    Tmain* get() const { return main_.get(); }
    Tmain* operator->() const { return main_.get(); }
    Tmain& operator*() const { return *main_; }
    explicit operator bool() const { return bool(main_); }

    const SessionTarget& target() const { return target_; }
    widgets::BoxRecorder& boxes() { return sharedBoxes_ ? *sharedBoxes_ : *ownBoxes_; }
    // The id of this run's login record, once written; empty where log
    // has no id.
    const std::string& recordId() const { return recordId_; }
    // A condition that finds this run's login record in log: its id, or
    // where log has none, the values its sign-in wrote (the exit columns
    // change at sign-out).
    std::string recordCondition(SqlConnection& sql) const
    {
        if (!recordId_.empty())
            return "id = " + recordId_;
        return "BINARY usuario = " + sql.quote(record_.user) + " AND fe_login = " + sql.quote(record_.day) +
               " AND time_in = " + sql.quote(record_.time) + " AND nhost = " + sql.quote(record_.host) +
               " AND ip = " + sql.quote(record_.ip);
    }
    QTimer* timer1() const { return part<QTimer>(main_.get(), "Timer1"); }

    // Posted events and deferred deletes run, a few rounds.
    static void settle()
    {
        for (int i = 0; i < 3; ++i)
            test::settle();
    }

private:
    SessionTarget target_;
    widgets::BoxRecorder* sharedBoxes_;
    std::optional<widgets::BoxRecorder> ownBoxes_;
    SignedIn signedIn_;
    QDialog* loginDialog_ = nullptr;
    WindowReference<QDialog> login_{nubora::login};
    WindowReference<QDialog> servidor_{nubora::servidor};
    WindowReference<Tmain> mainRef_{nubora::main};
    std::unique_ptr<Tmain> main_;
    struct SignInValues {
        std::string user, day, time, host, ip;
    } record_;
    std::string recordId_;
};

} // namespace nubora::test
