// What the control tests share: the data-layer fixture (nubora's connection
// and a second session for rows), a top-level window to put the controls in,
// and a recorder in place of the modal boxes.
#pragma once

#include "data_fixture.h"
#include "messagebox.h"

#include <QApplication>
#include <QTest>
#include <QVBoxLayout>
#include <QWidget>

#include <string>
#include <vector>

namespace nubora::test {

class GuiTest : public DataTest {
protected:
    GuiTest() : layout(new QVBoxLayout(&window)) { window.resize(480, 360); }

    template <typename W>
    W* add(W* widget)
    {
        layout->addWidget(widget);
        if (window.isVisible())
            widget->show();
        return widget;
    }

    // Types 'text' into 'widget' key by key; letters beyond ASCII come as
    // keys of their own text, the way a Spanish keyboard sends them.
    static void type(QWidget* widget, const QString& text)
    {
        for (const QChar c : text) {
            if (c.unicode() < 0x80)
                QTest::keyClicks(widget, QString(c));
            else
                QTest::sendKeyEvent(QTest::Click, widget, Qt::Key_unknown, QString(c), Qt::NoModifier);
        }
    }

    // Shows the window and makes it the active one: only then do focus
    // changes deliver focus events on the offscreen platform.
    void showActive()
    {
        window.show();
        window.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    }

    std::vector<std::string> boxTexts() const
    {
        std::vector<std::string> texts;
        for (const auto& box : boxes.boxes())
            texts.push_back(box.text.toStdString());
        return texts;
    }

    nubora::widgets::BoxRecorder boxes;
    QWidget window;
    QVBoxLayout* layout;
};

} // namespace nubora::test
