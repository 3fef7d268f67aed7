// The login dialog: signs a user in against the users table of the
// connected database and writes the login record (a new row of the main
// window's tlog) that names the user, this workstation and the time.
//
// Shown modally by the main window; its own show first runs the server
// selection window, so by the time it shows, db1 is connected and its
// caption names the server's host.
#pragma once

#include "workstation.h"

#include <QDialog>

#include <functional>
#include <memory>

namespace Ui {
class Tlogin;
}

namespace nubora {

class Tmain;

namespace data {
class Query;
}

class Tlogin : public QDialog {
    Q_OBJECT
public:
    explicit Tlogin(Tmain& owner, QWidget* parent = nullptr);
    ~Tlogin() override;

    std::unique_ptr<Ui::Tlogin> ui;
    data::Query* QUsuarios;   // credential lookup on db1

    // How long a refused attempt waits before saying so.
    static constexpr int kRefusalDelayMs = 1000;

    // Where this workstation's name and address come from.
    std::function<signin::Workstation()> lookupWorkstation = signin::lookupWorkstation;

    void OpenSessionRecord();

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void FormShow();
    void Button1Click();
    void Button2Click();
    void Edit1KeyPress();
    void Edit2KeyPress();
    void refuse(QWidget* focus);

    Tmain& owner_;
    data::Query* qpassword_;   // stores the hash of a password kept as typed
};

} // namespace nubora
