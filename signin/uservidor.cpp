#include "uservidor.h"

#include "forms.h"
#include "guard.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QShowEvent>

namespace nubora {

Tservidor::Tservidor(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint),
      Button2(new QPushButton(QStringLiteral("Entrar"), this)),
      Button1(new QPushButton(QStringLiteral("Salir"), this))
{
    setObjectName(QStringLiteral("servidor"));
    setWindowTitle(QStringLiteral("nubora - Sesiones"));
    setFixedSize(522, 351);
    auto* row = new QHBoxLayout(this);
    row->addStretch();
    row->addWidget(Button2);
    row->addWidget(Button1);
    Button2->setDefault(true);
    widgets::on(Button2, &QPushButton::clicked, this, &Tservidor::Button2Click);
    widgets::on(Button1, &QPushButton::clicked, this, &Tservidor::Button1Click);
}

void Tservidor::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    if (!event->spontaneous())
        widgets::guard([this] { FormShow(); });
}

void Tservidor::FormShow()
{
    if (!splash || splash->exec() != QDialog::Accepted)
        requestTermination();
}

void Tservidor::Button2Click() { accept(); }

void Tservidor::Button1Click() { requestTermination(); }

} // namespace nubora
