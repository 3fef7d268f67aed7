// The reason dialog of a block ("comentarios"): the administrator writes why
// one user is blocked. "Aceptar" writes the block, a reboot row with id "3"
// naming the user and the reason, and refreshes the opener's list of blocked
// users; "Cancelar", or closing the dialog, writes nothing.
//
// The dialog is given what it works on, as every window is, and not the
// window that opened it: the data source of the reboot rows new blocks go
// to (a Table) and the data source of the blocked list to refresh. It holds
// both through QPointer. The opener closes its dialogs when it closes; should
// a dialog still outlive those rows, "Aceptar" writes nothing and closes.
//
// The user is fixed when the dialog opens: choosing another user in the
// opener's list afterwards does not change whom the dialog blocks. An
// administrator is never blocked: "Aceptar" asks users again and, when the
// name is now an administrator's, says so and closes, writing nothing.
#pragma once

#include "datalayer.h"
#include "form.h"

#include <QPointer>

#include <memory>

namespace Ui {
class Tcomentarios;
}

namespace nubora {

// The box that refuses to block one of the system's administrators.
void refuseBlockingAnAdministrator();

class Tcomentarios final : public widgets::Form {
    Q_OBJECT
public:
    // 'blocks' shows the reboot rows a block is written to; 'blocked' the
    // list of blocked users, closed and opened again after the write.
    Tcomentarios(const QString& user, data::DataSource& blocks, data::DataSource& blocked, QWidget* parent = nullptr);
    ~Tcomentarios() override;

    // A new dialog for 'user', a top-level window of its own in the middle
    // of the screen, shown at once; it is destroyed when it closes.
    static Tcomentarios* open(const QString& user, data::DataSource& blocks, data::DataSource& blocked);

private:
    void Button1Click();
    void Button2Click();

    std::unique_ptr<Ui::Tcomentarios> ui;
    QString user_;
    QPointer<data::DataSource> blocks_;
    QPointer<data::DataSource> blocked_;
};

} // namespace nubora
