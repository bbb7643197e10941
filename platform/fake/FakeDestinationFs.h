#pragma once

#include "platform/DestinationFs.h"

#include <QByteArray>
#include <QHash>
#include <QMap>
#include <QMutex>
#include <QStringList>

// An in-memory destination for tests: folders, files and links under one
// root folder, with a byte budget that runs out like a full disk and chosen
// write failures.
class FakeDestinationFs : public DestinationFs
{
public:
    FakeDestinationFs();

    // --- what tests set up ---
    // Bytes that may still be written before writes fail with NoSpace.
    void SetSpaceLeft(qint64 bytes);
    // The n-th write from now (0 the next) fails with Failed.
    void FailWriteNumber(int n);
    // Paths below the root ("Root/a.jpg") for tests to prepare and inspect.
    void AddFile(const QString &path, const QByteArray &data);
    void AddLink(const QString &path);
    // Keep the bytes written (default) or only count them (large files).
    void SetKeepData(bool keep);
    qint64 FileSize(const QString &path) const;
    // Reported by FreeBytes and Locate.
    void SetFreeBytes(std::optional<quint64> bytes);
    void SetLocation(const QString &path, const Location &location);
    // A valid location: device on disk, from start for count 512-byte units
    // (count 0: unknown length).
    static Location Place(quint64 device, quint64 disk, quint64 start, quint64 count, bool block);

    // --- what tests read back ---
    bool HasFile(const QString &path) const;
    bool HasFolder(const QString &path) const;
    QByteArray FileData(const QString &path) const;
    // The modification time set on a file (to the millisecond; null when none).
    QDateTime FileModified(const QString &path) const;
    // The same to the nanosecond; none when no time was set.
    std::optional<FileStamp> FileStampOf(const QString &path) const;
    // Every file path below the root, sorted.
    QStringList Files() const;
    int OpenHandles() const;

    // The root folder is "/dest" for OpenFolder.
    static QString RootPath() { return QStringLiteral("/dest"); }

    int OpenFolder(const QString &path, Result *result) override;
    int MakeFolder(int parent, const QString &name, Result *result, QString *createdName) override;
    int CreateFile(int parent, const QString &name, Result *result, QString *createdName) override;
    Result Write(int file, const char *data, qint64 length) override;
    Result SetModified(int file, const FileStamp &when) override;
    Result SetModifiedAt(int parent, const QString &name, const FileStamp &when) override;
    Result Close(int handle) override;
    Result Remove(int parent, const QString &name) override;
    bool Exists(int parent, const QString &name) override;
    std::optional<quint64> FreeBytes(const QString &path) override;
    Location Locate(const QString &path) override;

private:
    enum class Kind { Folder, File, Link };
    struct Node {
        Kind kind = Kind::Folder;
        QByteArray data;
        qint64 size = 0;
        std::optional<FileStamp> modified;
    };
    // Nodes by full path below the root ("" the root itself).
    QMap<QString, Node> m_nodes;
    QHash<int, QString> m_handles;
    int m_nextHandle = 3;
    qint64 m_spaceLeft = -1;
    int m_failWrite = -1;
    bool m_keepData = true;
    std::optional<quint64> m_freeBytes;
    QHash<QString, Location> m_locations;
    mutable QMutex m_mutex;

    static QString Join(const QString &folder, const QString &name);
    int NewHandle(const QString &path);
};
