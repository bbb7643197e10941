#pragma once

// Helpers of the NTFS reader's tests: the header list, a sink that records
// what a scan files, scans of fixture images (from files or from memory with
// chosen sectors unreadable), and the manifests of the FUSE-built images.

#include "fs/ntfs/NTFileSys.h"
#include "fs/ntfs/NtfsEntrySink.h"
#include "fs/ntfs/NtfsFileReader.h"
#include "fs/ntfs/NtfsPublisher.h"
#include "platform/fake/FakeSectorSource.h"
#include "formats/tagNTDIR.h"
#include "scan/HeaderTableSource.h"

#include "Fixtures.h"

#include <QCryptographicHash>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QHash>
#include <QSet>
#include <QList>
#include <QString>

#include <gtest/gtest.h>

#include <atomic>
#include <memory>

#include <ostream>
#include "PhotoTestPaths.h"

// Readable failures of QString comparisons.
QT_BEGIN_NAMESPACE
inline void PrintTo(const QString &s, std::ostream *os)
{
    *os << '"' << s.toStdString() << '"';
}
QT_END_NAMESPACE

namespace ntfstest {

// Scan news that nobody reads.
class QuietEvents : public NtfsEvents
{
public:
    void MaxProgress(ulong) override {}
    void Progress(ulong) override {}
    void Stage(const QString &) override {}
    void Stage(const QString &, const QString &, const QString &) override {}
    void StatusChanged() override {}
    void Step() override {}
};

// The built-in header table, every type enabled.
inline QList<USERHEADER> Headers()
{
    QFile f(QStringLiteral(PHOTO_SOURCE_DIR "/resources/HeaderTable.txt"));
    EXPECT_TRUE(f.open(QIODevice::ReadOnly));
    QList<USERHEADER> rows;
    QString error;
    EXPECT_TRUE(HeaderTableSource::Parse(QString::fromUtf8(f.readAll()), &rows, &error))
        << error.toStdString();
    for (USERHEADER &h : rows)
        h.Enabled = 1;
    return rows;
}

struct Entry
{
    tagNTDIR Record;
    QString Name;
    int Kind = 0;
};

// Records what a scan files, in order, keyed by id; a second entry with an
// id already seen is counted as a duplicate.
class RecordingSink : public NtfsEntrySink
{
public:
    void CreateRoot() override { ++roots; }
    void AddEntry(tagNTDIR &record, const QString &name, int kind) override
    {
        if (entries.contains(record.Id))
            ++duplicates;
        if (record.ParentId != 5 && !entries.contains(record.ParentId))
            ++orphans;
        entries.insert(record.Id, Entry{record, name, kind});
        order.append(record.Id);
    }
    void MarkDamaged(qint64 id) override
    {
        marked.insert(id);
        auto it = entries.find(id);
        if (it != entries.end())
            it->Record.Damaged = 1;
    }

    // A folder not read whole (told once a scan), and the clusters in use
    // no listed file holds searched by content.
    void NoteListingsNotWhole() override { ++listingsNotWhole; }
    void NoteUnlistedSearched() override { ++unlistedSearched; }

    // "/DCIM/100CAMERA/IMG_0001.JPG"; empty when a parent is missing.
    QString PathOf(qint64 id) const
    {
        QString path;
        for (int depth = 0; depth < 100; ++depth) {
            if (id == 5)
                return path.isEmpty() ? QStringLiteral("/") : path;
            const auto it = entries.constFind(id);
            if (it == entries.constEnd())
                return QString();
            path = QLatin1Char('/') + it->Name + path;
            id = it->Record.ParentId;
        }
        return QString();
    }
    // Every entry by its path.
    QHash<QString, Entry> ByPath() const
    {
        QHash<QString, Entry> out;
        for (const Entry &e : entries)
            out.insert(PathOf(e.Record.Id), e);
        return out;
    }

    int roots = 0;
    int duplicates = 0;
    int orphans = 0;
    int listingsNotWhole = 0;
    int unlistedSearched = 0;
    QSet<qint64> marked; // every id marked damaged, the root's (5) too
    QHash<qint64, Entry> entries;
    QList<qint64> order;
};

// One scan of a volume image with the built-in header list.
struct ScanRun
{
    RecordingSink sink;
    std::shared_ptr<NTFileSys> reader = std::make_shared<NTFileSys>();
    std::atomic<bool> stop{false};

    // Reads through reader when given, else the read gate of path; files
    // through `through` when given (a sink that passes entries on to sink).
    void Run(const QString &path, quint64 sectors, quint32 sectorSize, SectorReadFn sectorReader = {},
             NtfsEntrySink *through = nullptr)
    {
        NtfsScanEnvironment env;
        env.Sink = through ? through : &sink;
        env.Aborted = [this] { return stop.load(); };
        env.Headers = Headers();
        reader->SetEnvironment(env);
        VOLUMEINFO volume;
        volume.SectorSize = sectorSize;
        volume.SectorCount = sectors;
        volume.SetDevicePath(path);
        reader->SetVolume(0, sectors, &volume, path);
        if (sectorReader)
            reader->SetSectorReader(std::move(sectorReader));
        reader->StartScan();
    }
    QByteArray Bytes(const Entry &e) const { return NtfsFileReader(reader->ReadContext()).ReadAll(e.Record); }
};

// A reader over bytes in memory.
inline SectorReadFn MemoryReader(std::shared_ptr<QByteArray> image, quint32 sectorSize)
{
    return [image, sectorSize](quint64 sector, void *buffer, quint32 count) -> int {
        const quint64 offset = sector * sectorSize;
        if (offset >= quint64(image->size()))
            return 0;
        const quint64 n = qMin<quint64>(count, quint64(image->size()) - offset);
        std::memcpy(buffer, image->constData() + offset, size_t(n));
        return int(n);
    };
}

inline QString Sha256(const QByteArray &bytes)
{
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

// Seconds since 1970 of a record's modification time words.
inline qint64 ModifiedUnix(const tagNTDIR &r)
{
    const quint64 fileTime = (quint64(r.ModifiedDate) << 32) | r.ModifiedTime;
    return qint64(fileTime / 10000000) - 11644473600LL;
}

// The standard output of a tool (an oracle: The Sleuth Kit, ntfs-3g's tools);
// empty with *ok false when it is missing or fails.
inline QByteArray RunTool(const QString &program, const QStringList &args, bool *ok)
{
    *ok = false;
    if (QStandardPaths::findExecutable(program).isEmpty())
        return {};
    QProcess p;
    p.start(program, args);
    if (!p.waitForFinished(120000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        return {};
    *ok = true;
    return p.readAllStandardOutput();
}

// Runs a tool that makes or mounts a test volume; false with its merged
// output in *error when it fails.
inline bool RunProgram(const QString &program, const QStringList &args, QString *error)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(program, args);
    if (p.waitForFinished(60000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0)
        return true;
    *error = program + QStringLiteral(": ") + QString::fromLocal8Bit(p.readAll());
    return false;
}

// A volume over bytes in memory, with the geometry of spc sectors a cluster.
inline NtfsVolume MemoryVolume(std::shared_ptr<QByteArray> image, quint32 sectorBytes, quint32 spc = 1)
{
    NtfsVolume volume(MemoryReader(image, sectorBytes), sectorBytes, 0, quint64(image->size()) / sectorBytes);
    NtfsGeometry g;
    g.BytesPerSector = sectorBytes;
    g.SectorsPerCluster = spc;
    g.ClusterBytes = spc * sectorBytes;
    volume.SetGeometry(g);
    return volume;
}

// Where FUSE could not be used the images are missing; the reason is here.
inline QString FuseSkipReason()
{
    QFile f(fixturePath(QStringLiteral("ntfs_fuse.skip")));
    if (!f.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromUtf8(f.readAll()).trimmed();
}

} // namespace ntfstest

// Skips the running test where the FUSE-built images could not be made.
#define NTFS_REQUIRE_FUSE_IMAGES()                                                                   \
    do {                                                                                             \
        const QString reason = ntfstest::FuseSkipReason();                                           \
        if (!reason.isEmpty())                                                                       \
            GTEST_SKIP() << reason.toStdString();                                                    \
    } while (0)

namespace ntfstest {

// Tests on a copy of ntfs_fuse.img in memory, with its manifest by path.
class FuseImageTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const QString reason = FuseSkipReason();
        if (!reason.isEmpty())
            GTEST_SKIP() << reason.toStdString();
        image = std::make_shared<QByteArray>(fixtureBytes("ntfs_fuse.img"));
        for (const auto &row : readFixtureManifest("ntfs_fuse.tsv").rows)
            rows.insert(row.value("path"), row);
    }
    quint64 Sectors() const { return quint64(image->size()) / 512; }
    quint64 Record(const QString &path) const { return rows.value(path).value("record").toULongLong(); }

    std::shared_ptr<QByteArray> image;
    QHash<QString, QHash<QString, QString>> rows;
};

} // namespace ntfstest
