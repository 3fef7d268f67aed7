// nubora program entry.
#include "application.h"
#include "program.h"

int main(int argc, char* argv[])
{
    nubora::widgets::Application app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("nubora"));
    return nubora::runProgram();
}
