// nubora program entry.
#include "application.h"
#include "coredumps.h"
#include "program.h"

int main(int argc, char* argv[])
{
    nubora::forbidCoreDumps();
    nubora::widgets::Application app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("nubora"));
    return nubora::runProgram();
}
