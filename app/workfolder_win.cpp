/*
 * Moves the process out of the program folder into the user's documents and refreshes the notes
 * there; a failure before the move leaves the current directory as it was.
 */
#include "workfolder.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

namespace nubora {

QString enterWorkFolder()
{
    const QString programFolder = QFileInfo(QCoreApplication::applicationDirPath()).canonicalFilePath();
    // Canonical paths see through links, and Windows names ignore case, so C:\Nubora equals
    // c:\nubora.
    if (QFileInfo(QDir::currentPath()).canonicalFilePath().compare(programFolder, Qt::CaseInsensitive) != 0)
        return QDir::currentPath();

    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (documents.isEmpty())
        return QDir::currentPath();
    QString folder = documents + QStringLiteral("/nubora");
    if (!QDir().mkpath(folder) || !QDir::setCurrent(folder))
        return QDir::currentPath(); // the export then says why it cannot write

    const QString shopNotes = programFolder + QStringLiteral("/lnubora.txt");
    const QString notes = folder + QStringLiteral("/lnubora.txt");
    const QFileInfo shop(shopNotes);
    const QFileInfo own(notes);
    // Notes the user edited after the shop's last change are newer and stay; equal times copy
    // nothing either.
    if (shop.isFile() && (!own.exists() || (own.isFile() && own.lastModified() < shop.lastModified()))) {
        // Through a new file: a copy cut short leaves the old notes.
        const QString fresh = notes + QStringLiteral(".nuevo");
        // QFile::copy and QFile::rename refuse an existing target, hence both removals.
        QFile::remove(fresh);
        if (QFile::copy(shopNotes, fresh)) {
            QFile::remove(notes);
            QFile::rename(fresh, notes);
        }
    }
    return folder;
}

} // namespace nubora
