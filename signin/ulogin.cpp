#include "ulogin.h"

#include "forms.h"
#include "guard.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QShowEvent>

namespace nubora {

Tlogin::Tlogin(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowCloseButtonHint),
      Button1(new QPushButton(QStringLiteral("Aceptar"), this)),
      Button2(new QPushButton(QStringLiteral("Cancelar"), this))
{
    setObjectName(QStringLiteral("login"));
    setFixedSize(236, 144);
    auto* row = new QHBoxLayout(this);
    row->addStretch();
    row->addWidget(Button1);
    row->addWidget(Button2);
    Button1->setDefault(true);
    widgets::on(Button1, &QPushButton::clicked, this, &Tlogin::Button1Click);
    widgets::on(Button2, &QPushButton::clicked, this, &Tlogin::Button2Click);
}

void Tlogin::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    if (!event->spontaneous())
        widgets::guard([this] { FormShow(); });
}

void Tlogin::FormShow()
{
    if (!servidor || servidor->exec() != QDialog::Accepted)
        requestTermination();
}

void Tlogin::Button1Click() { accept(); }

void Tlogin::Button2Click() { requestTermination(); }

} // namespace nubora
