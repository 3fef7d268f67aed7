// GoogleTest entry for GUI tests: one nubora application object for the
// whole binary, on the offscreen platform that CTest sets.
#include "application.h"

#include <gtest/gtest.h>

#ifdef _WIN32
#include <QFont>
#endif

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    // A shop's workstation: Mexican Spanish, whose money reads "$1,234.50".
    qputenv("LC_ALL", "es_MX.UTF-8");
#ifdef _WIN32
    // Wine hands a Windows program none of CTest's QT_* settings: the tests'
    // platform is offscreen all the same, and draws its text with the fonts
    // of the folder tools/windows names (DejaVu, as on Linux).
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    if (!qEnvironmentVariableIsSet("QT_QPA_FONTDIR") && qEnvironmentVariableIsSet("NUBORA_TEST_FONTDIR"))
        qputenv("QT_QPA_FONTDIR", qgetenv("NUBORA_TEST_FONTDIR"));
#endif
    nubora::widgets::Application app(argc, argv);
#ifdef _WIN32
    // The style and font of the Linux run (offscreen there, Fusion and the
    // desktop's 9-point sans serif), so that what the tests measure of a
    // window is measured alike.
    QApplication::setStyle(QStringLiteral("Fusion"));
    QApplication::setFont(QFont(QStringLiteral("DejaVu Sans"), 9));
#endif
    QApplication::setApplicationName(QStringLiteral("nubora"));
    return RUN_ALL_TESTS();
}
