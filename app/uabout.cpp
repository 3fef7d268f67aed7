/*
 * Builds a fixed-size about form and shows it as a subwindow of an MDI area. The static open()
 * creates a new form on each call, so several can be open together; the constructor sets all
 * colours and fonts.
 */
#include "uabout.h"

#include "guard.h"
#include "mdichild.h"
#include "ui_uabout.h"

#include <QMdiSubWindow>

namespace nubora {

Tabout::Tabout(QWidget* parent) : Form(parent), ui(std::make_unique<Ui::Tabout>())
{
    // Must come first: it creates the widgets that the lines below style and connect.
    ui->setupUi(this);
    setFixedSize(537, 281);
    setWindowIcon(QIcon(QStringLiteral(":/nubora/about.png")));
    setAutoFillBackground(true);
    QPalette white = palette();
    white.setColor(QPalette::Window, Qt::white);
    setPalette(white);

    // The band behind the white labels: the blue of the wallpaper.
    ui->Image1->setAutoFillBackground(true);
    QPalette blue = ui->Image1->palette();
    blue.setColor(QPalette::Window, QColor(0x1f, 0x4e, 0x8c));
    ui->Image1->setPalette(blue);
    // Puts the band at the bottom of the stacking order so that it can't cover the labels.
    ui->Image1->lower();
    for (QLabel* label : {ui->Label2, ui->Label3, ui->Label4}) {
        QPalette p = label->palette();
        p.setColor(QPalette::WindowText, Qt::white);
        label->setPalette(p);
        label->setAttribute(Qt::WA_TranslucentBackground);
    }
    QFont title = ui->Label2->font();
    title.setBold(true);
    // A 10-point font becomes 14 points.
    title.setPointSizeF(title.pointSizeF() * 1.4);
    ui->Label2->setFont(title);

    widgets::on(ui->Button1, &QPushButton::clicked, this, &Tabout::Button1Click);
}

// Defined here because unique_ptr needs the complete Ui::Tabout to delete it, and the header only
// declares that class.
Tabout::~Tabout() = default;

Tabout* Tabout::open(QMdiArea& area)
{
    auto* form = new Tabout;
    QMdiSubWindow* window = widgets::openMdiChild(area, form,
                                                  Qt::SubWindow | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                                                      Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    window->setWindowIcon(form->windowIcon());
    // Centred over the desktop the main window shows.
    widgets::centreInArea(*window);
    // The pointer dangles once the window has closed, so callers must not keep it.
    return form;
}

// Closed about windows are destroyed.
void Tabout::FormClose() { setAttribute(Qt::WA_DeleteOnClose); }

void Tabout::Button1Click() { close(); }

} // namespace nubora
