/*
 * Makes a private folder and creates and removes preview copies in it through a handle of the
 * destination layer. The handle stays -1 unless the folder was made, passed the privacy check and
 * could be opened, and without it CreateFile and Remove do nothing. A caller takes a name from
 * UniqueName, creates it with CreateFile and later gives the name or its full path to Remove.
 */
#include "preview/PreviewTempFolder.h"

#include "platform/DestinationFs.h"
#include "results/model/NameSanitizer.h"

#include <QDir>
#include <QFileDevice>
#include <QFileInfo>

namespace {

QString FolderTemplate(const QString &parent)
{
    const QString base = parent.isEmpty() ? QDir::tempPath() : parent;
    // QTemporaryDir replaces the six X's with random characters.
    return base + QStringLiteral("/preview-XXXXXX");
}

// The folder made for us: a real folder (not a link), ours alone.
bool IsPrivateFolder(const QString &path)
{
    const QFileInfo info(path);
    if (!info.exists() || info.isSymLink() || !info.isDir())
        return false;
    const QFileDevice::Permissions others = QFileDevice::ReadGroup | QFileDevice::WriteGroup
                                            | QFileDevice::ExeGroup | QFileDevice::ReadOther
                                            | QFileDevice::WriteOther | QFileDevice::ExeOther;
    // One group or other bit is enough to refuse the folder: 0700 passes, 0750 does not.
    return (info.permissions() & others) == 0;
}

} // namespace

PreviewTempFolder::PreviewTempFolder(DestinationFs &fs, const QString &parent)
    : m_fs(fs)
    , m_dir(FolderTemplate(parent))
{
    if (!m_dir.isValid())
        return;
    // QTemporaryDir makes the folder with mode 0700; make sure of it.
    QFile::setPermissions(m_dir.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    if (!IsPrivateFolder(m_dir.path()))
        return;
    DestinationFs::Result result = DestinationFs::Result::Ok;
    m_handle = m_fs.OpenFolder(m_dir.path(), &result);
}

PreviewTempFolder::~PreviewTempFolder()
{
    // The handle is closed here because members are destroyed after this body, so the folder is no
    // longer held open when m_dir removes it.
    if (m_handle >= 0)
        m_fs.Close(m_handle);
    // m_dir removes the folder and what is left in it (links are removed,
    // never followed).
}

QString PreviewTempFolder::PathOf(const QString &name) const
{
    return m_dir.path() + QLatin1Char('/') + name;
}

QString PreviewTempFolder::UniqueName(const QString &name, bool lowerCase)
{
    // fetch_add returns the old value in one atomic step, so two threads never draw the same
    // number. The first "A.NEF" becomes "0a.nef" before sanitising.
    const quint64 number = m_counter.fetch_add(1);
    const QString full = QString::number(number) + (lowerCase ? name.toLower() : name);
    return NameSanitizer::Sanitize(full, QString::number(number));
}

int PreviewTempFolder::CreateFile(const QString &name)
{
    // A name the sanitiser would alter is refused, not corrected; otherwise the file would not lie
    // where PathOf says.
    if (m_handle < 0 || name != NameSanitizer::Sanitize(name))
        return -1;
    DestinationFs::Result result = DestinationFs::Result::Ok;
    QString created;
    const int file = m_fs.CreateFile(m_handle, name, &result, &created);
    if (file >= 0 && created != name) {
        // The destination layer changed the name: not the file asked for.
        m_fs.Close(file);
        m_fs.Remove(m_handle, created);
        return -1;
    }
    return file;
}

void PreviewTempFolder::Remove(const QString &nameOrPath)
{
    if (m_handle < 0 || nameOrPath.isEmpty())
        return;
    QString name = nameOrPath;
    // The slash belongs to the prefix, so a neighbouring folder whose name merely starts the same
    // does not match.
    const QString prefix = m_dir.path() + QLatin1Char('/');
    if (name.startsWith(prefix))
        name = name.mid(prefix.size());
    // A slash still left means a path outside this folder or below a subfolder.
    if (name.contains(QLatin1Char('/')) || name != NameSanitizer::Sanitize(name))
        return;
    m_fs.Remove(m_handle, name);
}
