// The main window: the MDI frame that hosts every working window, its menu,
// the connection and the login records that sign-in and supervision share,
// and the wiring of its Supervisor (supervisor.h) to its events and menu.
#pragma once

#include "datalayer.h"
#include "form.h"

#include <QMainWindow>

#include <memory>

class QMdiArea;

namespace Ui {
class Tmain;
}

namespace nubora {

class Supervisor;

class Tmain final : public QMainWindow {
    Q_OBJECT
public:
    explicit Tmain(QWidget* parent = nullptr);
    ~Tmain() override;

    // What the program entry hands to the sign-in chain: the connection
    // (db1) and the table of login records (tlog), which sign-in leaves on
    // the record of this run.
    data::Connection& connection() { return db1; }
    data::Table& loginRecord() { return *tlog; }
    const data::Transaction& transaction() const { return ZZMySqlTransact1; }

    // The area the working windows open in.
    QMdiArea* mdiArea() const;

    // Sign-in wrote the login record of this run, tlog's current row. From
    // here on the supervisor watches the session and closes that record
    // when the run ends; a run without one changes no row of log.
    void loginRecordOpened();

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool event(QEvent* event) override;

private:
    void FormShow();
    void Salir1Click();
    void Acercadenubora1Click();
    void Saldosporcliente1Click();
    void Cobranza1Click();
    void editarInventarios1Click();
    void AltasoCOnsultas1Click();
    void ConsultarProveedores1Click();
    void CargosoABonos1Click();
    void Consultarsaldos1Click();
    void Quienestaconectado1Click();
    void registrodeusuarios1Click();
    void Adminusuarios1Click();

    // The window's activation and its end, passed on to the supervisor.
    void FormActivate();
    void FormDestroy();
    // db1 went on with another host of the profile: the caption names it.
    void sessionMoved();

    std::unique_ptr<Ui::Tmain> ui;

    // Data components, for the whole run.
    data::Connection db1;
    data::Transaction ZZMySqlTransact1{db1};
    data::Table* tlog;             // table "log": the current login record
    data::DataSource* DataSource1; // tlog's: the group query follows its row

    // The stop and suspension checks, Timer1, qgroup, qreboot, qx: a child
    // of this window, created once its menu and MDI area exist.
    Supervisor* supervisor_ = nullptr;

    widgets::FirstShow firstShow_;
    bool signedIn_ = false; // the login record of this run is written
};

} // namespace nubora
