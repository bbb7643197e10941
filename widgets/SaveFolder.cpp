/*
 * Keeps one folder for the length of the run in a function-local static, which Remember fills and
 * Start reads for Proposal.
 */
#include "widgets/SaveFolder.h"

#include <QDir>
#include <QFileInfo>

namespace {

QString &LastFolder()
{
    static QString folder;
    return folder;
}

} // namespace

QString SaveFolder::Start()
{
    const QString last = LastFolder();
    // The folder may have been removed since it was kept, so it is checked at each call.
    if (!last.isEmpty() && QFileInfo(last).isDir())
        return last;
    return QDir::homePath();
}

QString SaveFolder::Proposal(const QString &fileName)
{
    return QDir(Start()).filePath(fileName);
}

void SaveFolder::Remember(const QString &chosenPath)
{
    // A cancelled Qt file dialog returns an empty path; the folder kept before then stays.
    if (chosenPath.isEmpty())
        return;
    const QFileInfo info(chosenPath);
    if (info.isAbsolute())
        LastFolder() = info.absolutePath();
}

void SaveFolder::Forget()
{
    LastFolder().clear();
}
