#include "messagebox.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>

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
    case BoxIcon::Information:
        return QMessageBox::Information;
    case BoxIcon::Warning:
        return QMessageBox::Warning;
    case BoxIcon::Error:
        return QMessageBox::Critical;
    case BoxIcon::None:
        break;
    }
    return QMessageBox::NoIcon;
}

} // namespace

QString boxLines(const QString& text)
{
    QString lines = text;
    lines.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    lines.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return lines;
}

namespace {

// A box's text comes from nubora, the server or the database (a
// suspension's reason, a name): it is shown as plain text, never as markup
// that could load a file, a picture or a link.
void showModal(const Box& box)
{
    QMessageBox dialog(qtIcon(box.icon), box.caption, QString(), QMessageBox::Ok, QApplication::activeWindow());
    dialog.setTextFormat(Qt::PlainText);
    dialog.setText(boxLines(box.text));
    // The box's one button reads "OK" as it always has, whatever language
    // the toolkit's own texts are in.
    dialog.button(QMessageBox::Ok)->setText(QStringLiteral("OK"));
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

void errorBox(const QString& text) { messageBox(text, QApplication::applicationDisplayName(), BoxIcon::Error); }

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
