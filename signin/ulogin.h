// The login dialog: signs a user in against the users table of the
// connected database (or, where the server keeps an account for each user,
// accounts.h, by the server itself) and writes the login record (a new row of the table
// of login records it is given, the main window's tlog) that names the
// user, this workstation and the time. Under the user's own server account
// the record is the server's stamp: the name as users holds it, the
// server's clock and the address it sees (accounts.h, serverStamp), and
// the caption names the user as the record does.
//
// Shown modally by the main window; its own show first runs the server
// selection window, so by the time it shows, db1 is connected and its
// caption names the server's host.
#pragma once

#include "datalayer.h"
#include "workstation.h"

#include <QDialog>

#include <functional>
#include <memory>

namespace Ui {
class Tlogin;
}

namespace nubora {

class Tlogin final : public QDialog {
    Q_OBJECT
public:
    // Signs in against the users of 'db1' and writes the login record into
    // 'tlog' (the table "log"), which it leaves on that record.
    Tlogin(data::Connection& db1, data::Table& tlog, QWidget* parent = nullptr);
    ~Tlogin() override;

    // How long a refused attempt waits before saying so.
    static constexpr int kRefusalDelayMs = 1000;

    // The main window's caption while 'user' (as typed) works on 'host'.
    static QString captionFor(const QString& user, const QString& host);

    // Where this workstation's name and address come from
    // (signin::lookupWorkstation unless set).
    void setWorkstationLookup(std::function<signin::Workstation()> lookup);

    void OpenSessionRecord();

signals:
    // The main window's caption for this sign-in, said before the dialog
    // ends with the result OK.
    void mainCaption(const QString& caption);
    // The login record of this run is written and is tlog's current row.
    void loginRecordOpened();

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void FormShow();
    void Button1Click();
    void Button2Click();
    void Edit1KeyPress();
    void Edit2KeyPress();
    // After the delay, the box (the refusal of a wrong name or password
    // unless another text is given), then the focus on 'focus'.
    void refuse(QWidget* focus, const QString& text = {});
    // The sign-in of a database where the server checks every user.
    void signInWithOwnAccount();
    // The same when the server refused the profile's account.
    void signInWithoutProfile();

    std::unique_ptr<Ui::Tlogin> ui;
    data::Query* QUsuarios;  // credential lookup on db1
    data::Query* qpassword_; // stores the hash of a password kept as typed
    data::Connection& db1_;
    data::Table& tlog_;
    std::function<signin::Workstation()> lookupWorkstation_ = signin::lookupWorkstation;
    bool withoutProfile_ = false; // the server selection ended with the profile's account refused
};

} // namespace nubora
