// The main window: the MDI frame that hosts every working window, its menu,
// and the connection and datasets that sign-in and supervision share.
#pragma once

#include "datalayer.h"

#include <QMainWindow>
#include <QMdiSubWindow>

#include <memory>

class QTimer;

namespace Ui {
class Tmain;
}

namespace nubora {

class WallpaperArea;

class Tmain : public QMainWindow {
    Q_OBJECT
public:
    explicit Tmain(QWidget* parent = nullptr);
    ~Tmain() override;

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

    WallpaperArea* mdiArea() const;

    // Shows a new instance of a working window as a child of the MDI area;
    // it is destroyed when closed.
    QMdiSubWindow* openChild(QWidget* form, Qt::WindowFlags flags = {});

protected:
    void showEvent(QShowEvent* event) override;

private:
    void FormShow();
    void Salir1Click();
    void Acercadenubora1Click();
    void editarInventarios1Click();

    bool shown_ = false;
};

} // namespace nubora
