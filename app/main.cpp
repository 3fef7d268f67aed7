// nubora program entry.
#include <QApplication>
#include <QMainWindow>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("nubora"));

    QMainWindow main;
    main.setWindowTitle(QStringLiteral("main"));
    main.resize(672, 449);
    main.showMaximized();
    return app.exec();
}
