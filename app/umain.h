// The main window: the MDI frame that hosts every working window, its menu,
// and the connection and datasets that sign-in and supervision share.
#pragma once

#include "datalayer.h"
#include "form.h"

#include <QDeadlineTimer>
#include <QMainWindow>

#include <memory>

class QMdiArea;
class QTimer;
class QWindow;

namespace Ui {
class Tmain;
}

namespace nubora {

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
    // here on the window supervises the session and closes that record when
    // the run ends; a run without one changes no row of log.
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

    // Supervision: the stop marker and suspensions in reboot, the login
    // record, and the menus the user's group may see.
    void FormActivate();
    void Timer1Timer();
    void CheckSuspension();
    void CloseSessionRecord();
    void FormDestroy();
    void ApplyGroupMenus();
    void DetenerSistema1Click();
    void ReanudarSistema2Click();

    // The checks never nest and never outlive the run: see umain.cpp.
    void activated();
    void runCheck(void (Tmain::*check)());
    void deferActivation();
    void focusWindowChanged(QWindow* window);
    void stampLoginRecord();
    bool stopMarkerFound();
    void endForMaintenance();
    bool closeWorkingWindows();
    void showGroupMenus(const QString& group);

    std::unique_ptr<Ui::Tmain> ui;

    // Data components, for the whole run.
    data::Connection db1;
    data::Transaction ZZMySqlTransact1{db1};
    data::Table* tlog;           // table "log": the current login record
    data::DataSource* DataSource1;
    data::Query* qgroup;         // the signed-in user's row of users
    data::Query* qreboot;
    data::Query* qx;
    QTimer* Timer1;

    widgets::FirstShow firstShow_;

    bool loginRecord_ = false;       // this run wrote its login record
    bool checking_ = false;          // a check runs or its box is on screen, or the working windows close
    bool ending_ = false;            // the window closed: the run is ending
    bool focusOnBox_ = false;        // the focus is in one of nubora's message boxes
    bool focusOnOtherWindow_ = false; // the focus is in another window of the program
    bool activatedOnce_ = false;     // the first activation after sign-in ran
    bool stoppedHere_ = false;       // this run wrote the stop marker
    bool activationPending_ = false; // an activation waits for the quiet period
    QDeadlineTimer quietUntil_;      // after a failed check: activations wait
    QTimer* deferredActivation_;
};

} // namespace nubora
