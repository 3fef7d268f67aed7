// The main window: the MDI frame that hosts every working window, its menu,
// and the connection and datasets that sign-in and supervision share.
#pragma once

#include "datalayer.h"
#include "form.h"

#include <QMainWindow>

#include <memory>

class QMdiArea;
class QTimer;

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

protected:
    void showEvent(QShowEvent* event) override;

private:
    void FormShow();
    void Salir1Click();
    void Acercadenubora1Click();
    void editarInventarios1Click();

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
};

} // namespace nubora
