// Failures that end a handler reach the error box, and nubora goes on: the
// window stays as it was, a window whose show handler failed still shows,
// and a failure that reaches the event loop is caught there too.
#include "error.h"
#include "guard.h"
#include "messagebox.h"
#include "qtprint.h"

#include <gtest/gtest.h>

#include <QDialog>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QShowEvent>
#include <QTest>
#include <QTimer>

#include <memory>
#include <stdexcept>

using nubora::widgets::Box;
using nubora::widgets::BoxIcon;
using nubora::widgets::BoxRecorder;

namespace {

class Failing : public QDialog {
public:
    Failing()
    {
        button = new QPushButton(QStringLiteral("Aceptar"), this);
        nubora::widgets::on(button, &QPushButton::clicked, this, &Failing::Button1Click);
    }
    QPushButton* button;
    int clicks = 0;
    bool failOnShow = false;

protected:
    void showEvent(QShowEvent* event) override
    {
        QDialog::showEvent(event);
        nubora::widgets::guard([this] {
            if (failOnShow)
                throw nubora::Error(QStringLiteral("t1: Table 'nubora.clientes' doesn't exist"));
        });
    }

private:
    void Button1Click()
    {
        ++clicks;
        if (clicks == 1)
            throw nubora::Error(QStringLiteral("Field 'descripcion' must have a value"));
        setWindowTitle(QStringLiteral("after"));
    }
};

const QString caption = QStringLiteral("nubora");

TEST(ErrorBox, AFailingClickIsShownAndTheWindowGoesOn)
{
    BoxRecorder boxes;
    Failing window;
    window.setWindowTitle(QStringLiteral("before"));
    window.show();
    QTest::mouseClick(window.button, Qt::LeftButton);
    ASSERT_EQ(boxes.boxes().size(), 1u);
    EXPECT_EQ(boxes.boxes()[0],
              (Box{QStringLiteral("Field 'descripcion' must have a value"), caption, BoxIcon::Error}));
    EXPECT_TRUE(window.isVisible());
    EXPECT_EQ(window.windowTitle(), "before");
    QTest::mouseClick(window.button, Qt::LeftButton);
    EXPECT_EQ(boxes.boxes().size(), 1u);
    EXPECT_EQ(window.windowTitle(), "after");
}

TEST(ErrorBox, AWindowWhoseShowHandlerFailedStillShows)
{
    BoxRecorder boxes;
    Failing window;
    window.failOnShow = true;
    bool visibleAtBox = true;
    boxes.onBox([&](const Box&) { visibleAtBox = window.isVisible(); });
    window.show();
    ASSERT_EQ(boxes.boxes().size(), 1u);
    EXPECT_EQ(boxes.boxes()[0].text, "t1: Table 'nubora.clientes' doesn't exist");
    EXPECT_TRUE(visibleAtBox);
    EXPECT_TRUE(window.isVisible());
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
}

// A timer whose tick fails, with nothing of its own to catch it: the
// application object shows the failure, and the next ticks still come.
class FailingTicks : public QObject {
public:
    int ticks = 0;

protected:
    void timerEvent(QTimerEvent*) override
    {
        ++ticks;
        if (ticks == 1)
            throw std::runtime_error("se perdió la conexión");
    }
};

TEST(ErrorBox, AFailureThatReachesTheEventLoopIsShownThere)
{
    BoxRecorder boxes;
    FailingTicks ticker;
    const int id = ticker.startTimer(1);
    QTRY_VERIFY_WITH_TIMEOUT(ticker.ticks >= 3, 5000);
    ticker.killTimer(id);
    ASSERT_EQ(boxes.boxes().size(), 1u);
    EXPECT_EQ(boxes.boxes()[0], (Box{QStringLiteral("se perdió la conexión"), caption, BoxIcon::Error}));
}

// The toolkit's own texts read Spanish, as nubora's do: a text field's
// context menu and the buttons of the standard dialogs.
TEST(ToolkitTexts, ReadSpanish)
{
    QLineEdit field;
    field.setText(QStringLiteral("Ana"));
    const std::unique_ptr<QMenu> menu(field.createStandardContextMenu());
    QStringList items;
    for (const QAction* action : menu->actions())
        if (!action->isSeparator())
            items << action->text().section(u'\t', 0, 0).remove(u'&');
    EXPECT_EQ(items, (QStringList{QStringLiteral("Deshacer"), QStringLiteral("Rehacer"), QStringLiteral("Cortar"),
                                  QStringLiteral("Copiar"), QStringLiteral("Pegar"), QStringLiteral("Borrar"),
                                  QStringLiteral("Seleccionar todo")}));

    const QDialogButtonBox buttons(QDialogButtonBox::Ok | QDialogButtonBox::Cancel | QDialogButtonBox::Close);
    EXPECT_EQ(buttons.button(QDialogButtonBox::Ok)->text().remove(u'&'), QStringLiteral("Aceptar"));
    EXPECT_EQ(buttons.button(QDialogButtonBox::Cancel)->text().remove(u'&'), QStringLiteral("Cancelar"));
    EXPECT_EQ(buttons.button(QDialogButtonBox::Close)->text().remove(u'&'), QStringLiteral("Cerrar"));
}

} // namespace
