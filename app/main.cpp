// nubora program entry.
#include "application.h"
#include "coredumps.h"
#include "program.h"
#ifdef _WIN32
#include "workfolder.h"
#endif

int main(int argc, char* argv[])
{
    // Ahead of Application, so a crash in Qt's start-up is covered.
    nubora::forbidCoreDumps();
    // Must outlive the windows runProgram creates and destroys.
    nubora::widgets::Application app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("nubora"));
#ifdef _WIN32
    nubora::enterWorkFolder();
#endif
    return nubora::runProgram();
}
