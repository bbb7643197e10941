/*
 * Keeps a destination tree in memory: one map holds a node for each path, another turns open
 * handles into paths. A caller opens the root, gets handles for the folders and files it makes,
 * and hands them back; an operation resolves the handle, joins the name where there is one, and
 * works on the node at that path. Tests prepare nodes, budgets and failures before and read the
 * nodes back after. One mutex guards all of this state, and the two private helpers rely on their
 * caller for it.
 */
#include "platform/fake/FakeDestinationFs.h"

using Result = DestinationFs::Result;

FakeDestinationFs::FakeDestinationFs()
{
    // The root is stored under the empty path, so a handle to it resolves to "" and Join builds
    // its children from there.
    m_nodes.insert(QString(), Node{Kind::Folder, {}, 0, {}});
}

QString FakeDestinationFs::Join(const QString &folder, const QString &name)
{
    // Paths carry no leading slash: "" and "Root" give "Root", then "Root" and "a.jpg" give
    // "Root/a.jpg".
    return folder.isEmpty() ? name : folder + QLatin1Char('/') + name;
}

int FakeDestinationFs::NewHandle(const QString &path)
{
    // Numbers only count up, so a closed handle is not given out again and later use of it is
    // noticed. The caller holds m_mutex.
    const int h = m_nextHandle++;
    m_handles.insert(h, path);
    return h;
}

void FakeDestinationFs::SetSpaceLeft(qint64 bytes)
{
    QMutexLocker lock(&m_mutex);
    // A negative budget means no limit; Write and Remove leave it alone.
    m_spaceLeft = bytes;
}

void FakeDestinationFs::FailWriteNumber(int n)
{
    QMutexLocker lock(&m_mutex);
    m_failWrite = n;
}

void FakeDestinationFs::AddFile(const QString &path, const QByteArray &data)
{
    QMutexLocker lock(&m_mutex);
    const QStringList parts = path.split(QLatin1Char('/'));
    QString folder;
    // Stops before the last part, which is the file: "Root/sub/a.jpg" makes the folders "Root" and
    // "Root/sub".
    for (int i = 0; i + 1 < parts.size(); ++i) {
        folder = Join(folder, parts[i]);
        m_nodes.insert(folder, Node{Kind::Folder, {}, 0, {}});
    }
    m_nodes.insert(path, Node{Kind::File, data, data.size(), {}});
}

void FakeDestinationFs::AddLink(const QString &path)
{
    QMutexLocker lock(&m_mutex);
    m_nodes.insert(path, Node{Kind::Link, {}, 0, {}});
}

void FakeDestinationFs::SetKeepData(bool keep)
{
    QMutexLocker lock(&m_mutex);
    m_keepData = keep;
}

qint64 FakeDestinationFs::FileSize(const QString &path) const
{
    QMutexLocker lock(&m_mutex);
    // An unknown path yields a default node, hence 0. The size is counted apart from the data, so
    // it also holds when the bytes are not kept.
    return m_nodes.value(path).size;
}

void FakeDestinationFs::SetFreeBytes(std::optional<quint64> bytes)
{
    QMutexLocker lock(&m_mutex);
    m_freeBytes = bytes;
}

void FakeDestinationFs::SetLocation(const QString &path, const Location &location)
{
    QMutexLocker lock(&m_mutex);
    m_locations.insert(path, location);
}

DestinationFs::Location FakeDestinationFs::Place(quint64 device, quint64 disk, quint64 start, quint64 count,
                                                bool block)
{
    Location l;
    l.Valid = true;
    l.Device = device;
    l.Disk = disk;
    l.StartSector = start;
    l.SectorCount = count;
    l.IsBlockDevice = block;
    return l;
}

bool FakeDestinationFs::HasFile(const QString &path) const
{
    QMutexLocker lock(&m_mutex);
    return m_nodes.contains(path) && m_nodes.value(path).kind == Kind::File;
}

bool FakeDestinationFs::HasFolder(const QString &path) const
{
    QMutexLocker lock(&m_mutex);
    // The contains test is needed: the default node given for an unknown path is itself of kind
    // Folder.
    return m_nodes.contains(path) && m_nodes.value(path).kind == Kind::Folder;
}

QByteArray FakeDestinationFs::FileData(const QString &path) const
{
    QMutexLocker lock(&m_mutex);
    return m_nodes.value(path).data;
}

QDateTime FakeDestinationFs::FileModified(const QString &path) const
{
    // Takes no lock here, as FileStampOf does so itself and m_mutex is not recursive.
    const std::optional<FileStamp> when = FileStampOf(path);
    return when ? when->ToDateTime() : QDateTime();
}

std::optional<FileStamp> FakeDestinationFs::FileStampOf(const QString &path) const
{
    QMutexLocker lock(&m_mutex);
    return m_nodes.value(path).modified;
}

QStringList FakeDestinationFs::Files() const
{
    QMutexLocker lock(&m_mutex);
    QStringList out;
    // QMap iterates in key order, which is what sorts the list.
    for (auto it = m_nodes.cbegin(); it != m_nodes.cend(); ++it)
        if (it.value().kind == Kind::File)
            out << it.key();
    return out;
}

int FakeDestinationFs::OpenHandles() const
{
    QMutexLocker lock(&m_mutex);
    return m_handles.size();
}

int FakeDestinationFs::OpenFolder(const QString &path, Result *result)
{
    QMutexLocker lock(&m_mutex);
    if (path != RootPath()) {
        if (result)
            *result = Result::NotFound;
        return -1;
    }
    if (result)
        *result = Result::Ok;
    return NewHandle(QString());
}

int FakeDestinationFs::MakeFolder(int parent, const QString &name, Result *result, QString *createdName)
{
    QMutexLocker lock(&m_mutex);
    const QString path = Join(m_handles.value(parent), name);
    // An unknown handle resolves to "", the same as the root, so only this test keeps such a call
    // from making a folder there.
    if (!m_handles.contains(parent) || name.contains(QLatin1Char('/'))) {
        *result = Result::Failed;
        return -1;
    }
    // A folder that exists is no error: it gets another handle, and its children stay, being
    // entries of their own.
    if (m_nodes.contains(path) && m_nodes.value(path).kind != Kind::Folder) {
        *result = Result::Exists;
        return -1;
    }
    m_nodes.insert(path, Node{Kind::Folder, {}, 0, {}});
    if (createdName)
        *createdName = name;
    *result = Result::Ok;
    return NewHandle(path);
}

int FakeDestinationFs::CreateFile(int parent, const QString &name, Result *result, QString *createdName)
{
    QMutexLocker lock(&m_mutex);
    const QString path = Join(m_handles.value(parent), name);
    if (!m_handles.contains(parent) || name.contains(QLatin1Char('/')) || name.isEmpty()) {
        *result = Result::Failed;
        return -1;
    }
    // A node of any kind blocks the name, folders and links included, so an existing file is not
    // overwritten.
    if (m_nodes.contains(path)) {
        *result = Result::Exists;
        return -1;
    }
    m_nodes.insert(path, Node{Kind::File, {}, 0, {}});
    if (createdName)
        *createdName = name;
    *result = Result::Ok;
    return NewHandle(path);
}

Result FakeDestinationFs::Write(int file, const char *data, qint64 length)
{
    QMutexLocker lock(&m_mutex);
    if (!m_handles.contains(file))
        return Result::Failed;
    // After FailWriteNumber(2) two writes pass (2, 1, 0) and the third fails; -1 then turns the
    // failure off. The failed write changes neither the node nor the budget.
    if (m_failWrite == 0) {
        m_failWrite = -1;
        return Result::Failed;
    }
    if (m_failWrite > 0)
        --m_failWrite;
    Node &node = m_nodes[m_handles.value(file)];
    // With 10 bytes left, a write of 16 stores the first 10, leaves a budget of 0 and answers
    // NoSpace, as a disk that fills up midway. A write of exactly 10 still answers Ok.
    const bool full = m_spaceLeft >= 0 && length > m_spaceLeft;
    const qint64 n = full ? m_spaceLeft : length;
    if (m_keepData)
        node.data.append(data, static_cast<int>(n));
    node.size += n;
    if (m_spaceLeft >= 0)
        m_spaceLeft -= n;
    return full ? Result::NoSpace : Result::Ok;
}

Result FakeDestinationFs::SetModified(int file, const FileStamp &when)
{
    QMutexLocker lock(&m_mutex);
    if (!m_handles.contains(file))
        return Result::Failed;
    m_nodes[m_handles.value(file)].modified = when;
    return Result::Ok;
}

Result FakeDestinationFs::SetModifiedAt(int parent, const QString &name, const FileStamp &when)
{
    QMutexLocker lock(&m_mutex);
    const QString path = Join(m_handles.value(parent), name);
    // A link is answered as not found, so its node gets no time.
    if (!m_handles.contains(parent) || !m_nodes.contains(path) || m_nodes.value(path).kind == Kind::Link)
        return Result::NotFound;
    m_nodes[path].modified = when;
    return Result::Ok;
}

Result FakeDestinationFs::Close(int handle)
{
    QMutexLocker lock(&m_mutex);
    // Only the handle goes, the node stays. Closing the same handle twice fails the second time.
    return m_handles.remove(handle) ? Result::Ok : Result::Failed;
}

Result FakeDestinationFs::Remove(int parent, const QString &name)
{
    QMutexLocker lock(&m_mutex);
    const QString path = Join(m_handles.value(parent), name);
    if (!m_nodes.contains(path) || m_nodes.value(path).kind == Kind::Folder)
        return Result::NotFound;
    // Gives the counted size back to the budget. Without the test, removing 10 bytes with no limit
    // set would turn -1 into a limit of 9.
    if (m_spaceLeft >= 0)
        m_spaceLeft += m_nodes.value(path).size;
    m_nodes.remove(path);
    return Result::Ok;
}

bool FakeDestinationFs::Exists(int parent, const QString &name)
{
    QMutexLocker lock(&m_mutex);
    return m_nodes.contains(Join(m_handles.value(parent), name));
}

std::optional<quint64> FakeDestinationFs::FreeBytes(const QString &)
{
    QMutexLocker lock(&m_mutex);
    // Set on its own and not derived from the write budget, so the two can disagree; no value
    // until a test sets one.
    return m_freeBytes;
}

DestinationFs::Location FakeDestinationFs::Locate(const QString &path)
{
    QMutexLocker lock(&m_mutex);
    // Looks up the exact path and no parent of it; a path not set gets a default Location.
    return m_locations.value(path);
}
