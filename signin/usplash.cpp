/*
 * Runs a timed progress animation in a dialog and ends it with Accepted. Showing the dialog starts
 * Timer1; each tick reads the bar's position, changes the caption at certain positions and moves
 * the bar by the shared splashStep. At 100 the tick closes the dialog, and the resulting hide
 * event stops the timer.
 */
#include "usplash.h"

#include "buildinfo.h"
#include "guard.h"
#include "ui_usplash.h"

#include <QGraphicsDropShadowEffect>
#include <QKeyEvent>
#include <QTimer>

namespace nubora {

Tsplash::Tsplash(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint), ui(std::make_unique<Ui::Tsplash>()),
      Timer1(new QTimer(this))
{
    ui->setupUi(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    setFixedSize(330, 101);
    QPalette white = palette();
    white.setColor(QPalette::Window, Qt::white);
    setPalette(white);

    ui->dbar->setRange(0, 100);
    ui->dbar->setPosition(0);

    QFont title(QStringLiteral("Palatino Linotype"));
    title.setStyleHint(QFont::Serif);
    title.setPixelSize(35);
    title.setBold(true);
    ui->dxfLabel1->setFont(title);
    QPalette silver = ui->dxfLabel1->palette();
    silver.setColor(QPalette::WindowText, QColor(192, 192, 192));
    ui->dxfLabel1->setPalette(silver);
    auto* shadow = new QGraphicsDropShadowEffect(ui->dxfLabel1);
    shadow->setColor(QColor(128, 128, 128));
    shadow->setOffset(3, 3);
    shadow->setBlurRadius(2);
    ui->dxfLabel1->setGraphicsEffect(shadow);

    ui->mUrlLabel1->setAddress(QStringLiteral(NUBORA_WEB_ADDRESS));

    Timer1->setInterval(10);
    widgets::on(Timer1, &QTimer::timeout, this, &Tsplash::Timer1Timer);
}

Tsplash::~Tsplash() = default;

void Tsplash::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    if (!event->spontaneous())
        widgets::guard([this] { FormShow(); });
}

// A hidden splash has nothing left to animate.
void Tsplash::hideEvent(QHideEvent* event)
{
    Timer1->stop();
    QDialog::hideEvent(event);
}

// The splash has no way out but its end: Escape does not close it.
void Tsplash::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape) {
        // QDialog would reject here, and the server selection window ends the run on any result
        // but Accepted.
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

void Tsplash::FormShow() { Timer1->start(); }

void Tsplash::Timer1Timer()
{
    const int position = ui->dbar->position();
    // splashStep starts at 0, so without this the bar would never leave 0.
    if (position == 0)
        splashStep = 2;
    // The tests are for exact positions, so they rely on steps of 2 from 0: tick 10 sees 18 and
    // tick 51 sees 100. An odd position would be missed.
    if (position == 18)
        setWindowTitle(QStringLiteral("Inventarios.."));
    if (position == 36)
        setWindowTitle(QStringLiteral("Ventas"));
    if (position == 76)
        setWindowTitle(QStringLiteral("Usuarios"));
    if (position == 86)
        setWindowTitle(QStringLiteral("Administrador"));
    if (position == 100)
        FinishSplash();
    // This runs after FinishSplash too, so the bar is left at 102.
    ui->dbar->setPosition(position + splashStep);
}

void Tsplash::FinishSplash() { done(QDialog::Accepted); }

} // namespace nubora
