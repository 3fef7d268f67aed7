// GoogleTest entry for GUI tests: one nubora application object for the
// whole binary, on the offscreen platform that CTest sets.
#include "application.h"

#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    // A shop's workstation: Mexican Spanish, whose money reads "$1,234.50".
    qputenv("LC_ALL", "es_MX.UTF-8");
    nubora::widgets::Application app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("nubora"));
    return RUN_ALL_TESTS();
}
