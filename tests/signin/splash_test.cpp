// The loading splash: its captions, its 51 ticks, its OK result, its other
// endings, and its link.
#include "buildinfo.h"
#include "looks.h"
#include "parts.h"
#include "qtprint.h"
#include "usplash.h"

#include <gtest/gtest.h>

#include <QDesktopServices>
#include <QLabel>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QUrl>

#include <vector>

using nubora::Tsplash;
using nubora::test::part;

namespace {

// Drives one splash through a whole run: exec() blocks in its own event loop until the splash ends
// itself, so the probes are connected before it and read after it.
TEST(Splash, RunsItsCaptionsAndEndsWithOkAfterExactly51Ticks)
{
    Tsplash splash;
    EXPECT_EQ(splash.windowTitle(), "Cargando Sistema.....");
    EXPECT_FALSE(part<QTimer>(&splash, "Timer1")->isActive());
    EXPECT_EQ(part<QTimer>(&splash, "Timer1")->interval(), 10);
    EXPECT_EQ(part<nubora::GradientBar>(&splash, "dbar")->position(), 0);

    int ticks = 0;
    // The splash changes its title inside its own timeout handler, before the counter's lambda has
    // run for that tick. Hence ticks + 1: with 9 ticks counted, a new title belongs to tick 10.
    std::vector<std::pair<int, QString>> captions; // tick (counting from 1), caption
    // Counted after the splash's own handler, which is connected first.
    QObject::connect(part<QTimer>(&splash, "Timer1"), &QTimer::timeout, [&] { ++ticks; });
    // Connected after construction, so the opening title is not recorded.
    QObject::connect(&splash, &QWidget::windowTitleChanged,
                     [&](const QString& title) { captions.emplace_back(ticks + 1, title); });

    EXPECT_EQ(splash.exec(), QDialog::Accepted);

    EXPECT_EQ(ticks, 51);
    const std::vector<std::pair<int, QString>> expected = {
        {10, "Inventarios.."}, {19, "Ventas"}, {39, "Usuarios"}, {44, "Administrador"}};
    EXPECT_EQ(captions, expected);
    EXPECT_EQ(splash.windowTitle(), "Administrador");
    // 51 ticks of splashStep 2 make 102; after 50 the bar would stand at just 100, and the run
    // goes on for one more.
    EXPECT_EQ(part<nubora::GradientBar>(&splash, "dbar")->position(), 102);
    EXPECT_EQ(nubora::splashStep, 2);
    // Hidden, it ticks no more.
    EXPECT_FALSE(part<QTimer>(&splash, "Timer1")->isActive());
}

TEST(Splash, ClosedAnyOtherWayItEndsWithoutOk)
{
    Tsplash splash;
    // Must be queued before exec() blocks. At 10 ms a tick, a full run needs some 510 ms, so 50 ms
    // falls early in it.
    QTimer::singleShot(50, &splash, [&] {
        QTest::keyClick(&splash, Qt::Key_Escape); // Escape is no way out
        EXPECT_TRUE(splash.isVisible());
        splash.close(); // the window manager's close
    });
    EXPECT_EQ(splash.exec(), QDialog::Rejected);
    // A bar short of 100 shows that close() ended the run, not the last tick.
    EXPECT_LT(part<nubora::GradientBar>(&splash, "dbar")->position(), 100);
}

TEST(Splash, LooksAsDesigned)
{
    Tsplash splash;
    EXPECT_EQ(splash.size(), QSize(330, 101));
    // Equal limits mean the user cannot resize the window.
    EXPECT_EQ(splash.minimumSize(), splash.maximumSize());
    const Qt::WindowFlags flags = splash.windowFlags();
    EXPECT_TRUE(flags & Qt::CustomizeWindowHint);
    // Fails if even one of these hints is set.
    EXPECT_FALSE(flags & (Qt::WindowCloseButtonHint | Qt::WindowMinMaxButtonsHint | Qt::WindowSystemMenuHint));
    EXPECT_EQ(part<nubora::GradientBar>(&splash, "dbar")->geometry(), QRect(0, 0, 329, 9));
    EXPECT_EQ(part<QLabel>(&splash, "dxfLabel1")->text(), "nubora");
    EXPECT_EQ(part<nubora::LinkLabel>(&splash, "mUrlLabel1")->text(), NUBORA_WEB_ADDRESS);
}

// Receives what the link asks the desktop to open.
class Browser : public QObject {
    Q_OBJECT
public:
    std::vector<QUrl> opened;
public slots:
    // setUrlHandler finds this slot by its name, "open", so it must remain a slot of a Q_OBJECT
    // class.
    void open(const QUrl& url) { opened.push_back(url); }
};

TEST(Splash, TheLinkOpensTheWebAddress)
{
    Browser browser;
    // Both schemes are caught, so the test holds whichever one the address uses.
    QDesktopServices::setUrlHandler(QStringLiteral("https"), &browser, "open");
    QDesktopServices::setUrlHandler(QStringLiteral("http"), &browser, "open");
    Tsplash splash;
    splash.show();
    QTest::mouseClick(part<nubora::LinkLabel>(&splash, "mUrlLabel1"), Qt::LeftButton);
    // Handlers are global to the process: they are removed before browser goes out of scope, and
    // ahead of the ASSERT, which may leave the test early.
    QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
    QDesktopServices::unsetUrlHandler(QStringLiteral("http"));
    // ASSERT, since opened[0] below needs an element.
    ASSERT_EQ(browser.opened.size(), 1u);
    EXPECT_EQ(browser.opened[0], QUrl(QStringLiteral(NUBORA_WEB_ADDRESS)));
    EXPECT_EQ(part<nubora::LinkLabel>(&splash, "mUrlLabel1")->cursor().shape(), Qt::PointingHandCursor);
}

} // namespace

#include "splash_test.moc"
