#pragma once

// Helpers shared by the tests of the FAT and exFAT readers: the shipped
// header list, a sink that records what a reader files, scans of fixture
// images, reading found files back, and the dates the readers keep.

#include "device/DateConversion.h"
#include "fs/common/FoundCounters.h"
#include "fs/common/FsEntrySink.h"
#include "fs/common/FsVolumeReader.h"
#include "formats/tagNTDIR.h"
#include "scan/HeaderFile.h"

#include "Fixtures.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QStringList>

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <vector>
#include "PhotoTestPaths.h"

namespace fstest {

inline QString ShareDir()
{
    return QDir::cleanPath(QStringLiteral(PHOTO_FIXTURE_DIR "/../share/" PHOTO_APP_NAME));
}

// The shipped built-in types, every one switched on.
inline QList<USERHEADER> ScanList()
{
    QList<USERHEADER> list = HeaderFile::Read(ShareDir() + QStringLiteral("/HeaderFile.cfg")).Records;
    for (USERHEADER &h : list)
        h.Enabled = 1;
    return list;
}

// What a reader filed, in order.
class RecordingSink : public FsEntrySink
{
public:
    struct Entry
    {
        tagNTDIR Record;
        QString Name;
        int FileSystem = 0;
        int Kind = 0;
    };

    int Roots = 0;
    int RootFileSystem = 0;
    std::vector<Entry> Entries;

    void CreateRootEntry(int fileSystem) override
    {
        ++Roots;
        RootFileSystem = fileSystem;
    }
    void AddEntryToTree(tagNTDIR *record, QString &name, int fileSystem, int kind) override
    {
        Entries.push_back({*record, name, fileSystem, kind});
    }
    // Every id marked damaged, in order: a file, or a folder whose listing
    // could not be read whole (the root's id among them: it has no entry).
    std::vector<qint64> MarkedIds;

    // Called with each id marked (a test may stop the scan there).
    std::function<void(qint64)> OnMarked;

    void MarkDamaged(qint64 id) override
    {
        MarkedIds.push_back(id);
        for (Entry &e : Entries)
            if (e.Record.Id == id)
                e.Record.Damaged = DamageMarks::Doubted;
        if (OnMarked)
            OnMarked(id);
    }
    // Recorded among MarkedIds too; the mark is kept where one is set.
    void MarkClustersGuessed(qint64 id) override
    {
        MarkedIds.push_back(id);
        for (Entry &e : Entries)
            if (e.Record.Id == id && e.Record.Damaged == DamageMarks::None)
                e.Record.Damaged = DamageMarks::ClustersGuessed;
        if (OnMarked)
            OnMarked(id);
    }
    // How often the reader told that a folder was not read whole (once a
    // volume), and that the clusters in use no listed entry holds were
    // searched by content.
    int ListingsNotWhole = 0;
    int UnlistedSearched = 0;
    void NoteListingsNotWhole() override { ++ListingsNotWhole; }
    void NoteUnlistedSearched() override { ++UnlistedSearched; }

    const Entry *ById(qint64 id) const
    {
        for (const Entry &e : Entries)
            if (e.Record.Id == id)
                return &e;
        return nullptr;
    }
    // "/DCIM/100CAMERA/IMG_0001.JPG": the names of the entry's folders from
    // below the root down, then its own.
    QString PathOf(const Entry &e, qint64 rootId) const
    {
        QStringList parts{e.Name};
        qint64 parent = e.Record.ParentId;
        for (int guard = 0; parent != rootId && guard < 256; ++guard) {
            const Entry *p = ById(parent);
            if (!p)
                return QStringLiteral("?/") + parts.join(QLatin1Char('/'));
            parts.prepend(p->Name);
            parent = p->Record.ParentId;
        }
        return QLatin1Char('/') + parts.join(QLatin1Char('/'));
    }
    std::vector<const Entry *> Files() const
    {
        std::vector<const Entry *> out;
        for (const Entry &e : Entries)
            if (e.Record.IsFile())
                out.push_back(&e);
        return out;
    }
};

// A reader's scan of an image file, with its own sink, totals and stop flag.
template <typename Reader> struct ScanRun
{
    Reader reader;
    RecordingSink sink;
    FoundTotals totals;
    std::atomic<bool> stop{false};

    ReaderScanSetup Setup(const QList<USERHEADER> &list)
    {
        ReaderScanSetup setup;
        setup.Sink = &sink;
        setup.Counters = FoundCounters::Of(totals);
        setup.ScanList = list;
        setup.Aborted = [this] { return stop.load(); };
        setup.WorkFolder = QDir::tempPath();
        return setup;
    }
    // Scans sectors [start, end) of the image of the given sector size.
    void Run(const QString &path, quint32 sectorSize, quint64 start = 0, quint64 end = 0,
             const QList<USERHEADER> &list = ScanList())
    {
        if (end == 0)
            end = quint64(QFileInfo(path).size()) / sectorSize;
        reader.SetScanSetup(Setup(list));
        reader.SetVolume(start, end, path, sectorSize);
        reader.StartScan();
    }
    // Every file filed, by path.
    QHash<QString, const RecordingSink::Entry *> FilesByPath() const
    {
        QHash<QString, const RecordingSink::Entry *> out;
        for (const RecordingSink::Entry *e : sink.Files())
            out.insert(sink.PathOf(*e, reader.RootId()), e);
        return out;
    }
};

// The bytes a reader gives for a found entry.
inline QByteArray ReadBack(const FsVolumeReader &reader, const tagNTDIR &entry)
{
    QByteArray out;
    reader.CopyFile(entry, [&out](const char *data, qint64 n) {
        out.append(data, qsizetype(n));
        return true;
    });
    return out;
}

inline QByteArray MediaBytes(const QString &source)
{
    return fixtureBytes(QStringLiteral("media/") + source);
}

inline QDateTime ToUtc(const DATETIMEREC &d)
{
    return QDateTime(QDate(d.Year, d.Month, d.Day), QTime(d.Hour, d.Minute, d.Second), Qt::UTC);
}

// Modification time of a FAT entry (DOS date and time words).
inline QDateTime DosModified(quint32 date, quint32 time)
{
    DATETIMEREC d;
    DosDateTimeToDate(&d, time, date);
    return ToUtc(d);
}

// Modification time of an exFAT entry (its 32-bit timestamp).
inline QDateTime ExFatModified(quint32 timestamp)
{
    DATETIMEREC d;
    ExFatTimestampToDate(&d, timestamp);
    return ToUtc(d);
}

// A name as a reader shows a deleted 8.3 entry: its first character lost.
inline bool SameName(const QString &found, const QString &expected, bool deleted)
{
    if (found == expected)
        return true;
    return deleted && !expected.isEmpty() && found == QLatin1Char('X') + expected.mid(1);
}

// Paths equal component by component, deleted components maybe as 8.3 "X" names.
inline bool SamePath(const QString &found, const QString &expected, bool deleted)
{
    const QStringList a = found.split(QLatin1Char('/')), b = expected.split(QLatin1Char('/'));
    if (a.size() != b.size())
        return false;
    for (int i = 0; i < a.size(); ++i)
        if (!SameName(a[i], b[i], deleted))
            return false;
    return true;
}

// The skip reason of the exFAT images written through a mount, or empty.
inline QString ExFatFilesSkipReason()
{
    QFile skip(fixturePath(QStringLiteral("exfat_files.skip")));
    if (skip.open(QIODevice::ReadOnly))
        return QString::fromUtf8(skip.readAll()).trimmed();
    return QString();
}

} // namespace fstest
