#include "ucomentarios.h"

#include "guard.h"
#include "messagebox.h"
#include "ui_ucomentarios.h"

#include <QGuiApplication>
#include <QScreen>

namespace nubora {

void refuseBlockingAnAdministrator()
{
    widgets::messageBox(QStringLiteral("Los Administradores del Sistema no pueden ser Bloqueados!"),
                        QStringLiteral("Mensaje de nubora"), widgets::BoxIcon::Information);
}

Tcomentarios::Tcomentarios(const QString& user, data::DataSource& blocks, data::DataSource& blocked, QWidget* parent)
    : Form(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint),
      ui(std::make_unique<Ui::Tcomentarios>()), user_(user), blocks_(&blocks), blocked_(&blocked)
{
    ui->setupUi(this);
    setAttribute(Qt::WA_DeleteOnClose);
    // A single fixed border: the window is as large as its form, no more.
    setFixedSize(size());

    widgets::on(ui->Button1, &QPushButton::clicked, this, &Tcomentarios::Button1Click);
    widgets::on(ui->Button2, &QPushButton::clicked, this, &Tcomentarios::Button2Click);
}

Tcomentarios::~Tcomentarios() = default;

Tcomentarios* Tcomentarios::open(const QString& user, data::DataSource& blocks, data::DataSource& blocked)
{
    auto* form = new Tcomentarios(user, blocks, blocked);
    // The form itself in the middle of the screen, before any frame is known.
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        QRect place = form->rect();
        place.moveCenter(screen->geometry().center());
        form->setGeometry(place);
    }
    form->show();
    return form;
}

// "Aceptar": the reason as typed, its lines ended by CR LF as the other
// workstations read them. A failed write leaves the dialog open, nothing
// half written pending in the rows, so that "Aceptar" can be tried again.
void Tcomentarios::Button1Click()
{
    data::Dataset* q2 = blocks_ ? blocks_->dataset() : nullptr;
    data::Dataset* q4 = blocked_ ? blocked_->dataset() : nullptr;
    if (!q2 || !q4) {
        close();
        return;
    }
    // The user may have become an administrator, or one of that name been
    // added, since the dialog opened.
    if (data::namesAnAdministrator(q2->connection(), user_)) {
        refuseBlockingAnAdministrator();
        close();
        return;
    }
    const QString reason = ui->Memo1->toPlainText().replace(QLatin1Char('\n'), QLatin1String("\r\n"));
    q2->open();
    try {
        q2->insert();
        q2->fieldByName(QStringLiteral("id")).setAsString(QStringLiteral("3"));
        q2->fieldByName(QStringLiteral("usuario")).setAsString(user_);
        q2->fieldByName(QStringLiteral("comentario")).setAsString(reason);
        q2->post();
    } catch (...) {
        q2->cancel();
        throw;
    }
    q4->close();
    q4->open();
    close();
}

// "Cancelar": nothing is written.
void Tcomentarios::Button2Click() { close(); }

} // namespace nubora
