// The modal message box as the user sees it: whatever text it is given
// (a suspension's reason, a name from the database, a server's message) is
// shown as plain text with its line breaks.
#include "messagebox.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialogButtonBox>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>

using nubora::widgets::BoxIcon;
using nubora::widgets::messageBox;

namespace {

struct Shown {
    QString text;
    Qt::TextFormat format = Qt::AutoText;
    QString caption;
    QStringList buttons;
};

// Shows the box for real and reads it while it is open.
Shown show(const QString& text)
{
    Shown shown;
    QTimer::singleShot(0, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box)
            return;
        const auto* label = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
        shown.text = label ? label->text() : QString();
        shown.format = label ? label->textFormat() : Qt::AutoText;
        shown.caption = box->windowTitle();
        for (const QAbstractButton* button : box->buttons())
            shown.buttons << button->text();
        box->done(QMessageBox::Ok);
    });
    messageBox(text, QStringLiteral("Mensaje de Administrador de nubora"), BoxIcon::Information);
    return shown;
}

struct Case {
    const char* name;
    QString text;
    QString lines;
};

class PlainBoxTest : public testing::TestWithParam<Case> {};

TEST_P(PlainBoxTest, ShowsTheTextAsItStandsWithItsLineBreaks)
{
    const Shown shown = show(GetParam().text);
    EXPECT_EQ(shown.format, Qt::PlainText);
    EXPECT_EQ(shown.text, GetParam().lines);
    EXPECT_EQ(shown.caption, QStringLiteral("Mensaje de Administrador de nubora"));
}

// The box keeps its one "OK" button as it has always read, while the
// toolkit's own buttons elsewhere read Spanish.
TEST(MessageBox, KeepsItsOneOkButton)
{
    const QDialogButtonBox standard(QDialogButtonBox::Ok);
    ASSERT_NE(standard.button(QDialogButtonBox::Ok)->text().remove(u'&'), QStringLiteral("OK"))
        << "the toolkit's texts are not Spanish here";
    EXPECT_EQ(show(QStringLiteral("Sistema detenido.")).buttons, QStringList{QStringLiteral("OK")});
}

INSTANTIATE_TEST_SUITE_P(
    Texts, PlainBoxTest,
    testing::Values(
        Case{"Markup", QStringLiteral("<h1>Cierre</h1><a href=\"http://x\">aquí</a><img src=\"/etc/passwd\">"),
             QStringLiteral("<h1>Cierre</h1><a href=\"http://x\">aquí</a><img src=\"/etc/passwd\">")},
        // Read as markup, this picture would be read until memory runs out.
        Case{"EndlessPicture", QStringLiteral("<img src=\"/dev/zero\">"), QStringLiteral("<img src=\"/dev/zero\">")},
        Case{"Entities", QStringLiteral("a &lt; b &amp; c"), QStringLiteral("a &lt; b &amp; c")},
        Case{"LineBreaks", QStringLiteral("Suspendido.\r\rMotivo:\r\nsin pago\nfin"),
             QStringLiteral("Suspendido.\n\nMotivo:\nsin pago\nfin")}),
    [](const testing::TestParamInfo<Case>& info) { return info.param.name; });

} // namespace
