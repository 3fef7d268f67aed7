#include "messagebox.h"

#include <QApplication>
#include <QMessageBox>

namespace nubora::widgets {

namespace {

BoxSink& sink()
{
    static BoxSink current;
    return current;
}

QMessageBox::Icon qtIcon(BoxIcon icon)
{
    switch (icon) {
    case BoxIcon::Information: return QMessageBox::Information;
    case BoxIcon::Warning: return QMessageBox::Warning;
    case BoxIcon::Error: return QMessageBox::Critical;
    case BoxIcon::None: break;
    }
    return QMessageBox::NoIcon;
}

void showModal(const Box& box)
{
    QMessageBox dialog(qtIcon(box.icon), box.caption, box.text, QMessageBox::Ok,
                       QApplication::activeWindow());
    dialog.exec();
}

} // namespace

BoxSink setBoxSink(BoxSink replacement)
{
    BoxSink previous = std::move(sink());
    sink() = std::move(replacement);
    return previous;
}

void messageBox(const QString& text, const QString& caption, BoxIcon icon)
{
    const Box box{text, caption, icon};
    if (sink())
        sink()(box);
    else
        showModal(box);
}

void errorBox(const QString& text)
{
    messageBox(text, QApplication::applicationDisplayName(), BoxIcon::Error);
}

BoxRecorder::BoxRecorder()
{
    previous_ = setBoxSink([this](const Box& box) {
        boxes_.push_back(box);
        if (onBox_)
            onBox_(box);
    });
}

BoxRecorder::~BoxRecorder() { setBoxSink(std::move(previous_)); }

} // namespace nubora::widgets
