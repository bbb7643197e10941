// A FAT or exFAT volume image walked by its reader as a scan does (boot
// sector, FAT, directory walk with lost folders, free-cluster sweep) into a
// result model, with every enabled built-in file type.
//   fat_walk_bench IMAGE [--sector-size N] [--no-sweep] [--no-model]
// Ends with the line
//   walked B bytes in S s: N files found, F folders, M bytes per find, H heap bytes per find
// where M is what the process grew by per entry filed and H what the heap
// holds more per entry filed at the end of the walk (blocks freed on the way,
// such as a hash's old table, left out); with --no-model the entries are only
// counted: the reader's own share.

#include "scan/ScanSession.h"
#include "fs/common/ResultModelSink.h"
#include "fs/exfat/CexFAT.h"
#include "fs/fat/CDosPartition.h"
#include "results/model/ResultModel.h"
#include "scan/HeaderFile.h"

#include "platform/linux/LinuxPlatform.h"
#include "widgets/AppServices.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>

#include <cstdio>
#include <malloc.h>

namespace {

// The session every scan of this benchmark runs in.
ScanSession &BenchSession()
{
    static ScanSession session;
    return session;
}

// Resident memory of the process, bytes.
quint64 ResidentBytes()
{
    QFile f(QStringLiteral("/proc/self/statm"));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> parts = f.readAll().split(' ');
    return parts.size() > 1 ? parts[1].toULongLong() * 4096 : 0;
}

// A sink that files into the model but can leave out the sweep's finds.
class WalkSink : public FsEntrySink
{
public:
    explicit WalkSink(ResultModel &model) : m_model(model) {}
    void CreateRootEntry(int fileSystem) override { m_model.CreateRootEntry(fileSystem); }
    void AddEntryToTree(tagNTDIR *record, QString &name, int fileSystem, int kind) override
    {
        if (useModel)
            m_model.AddEntryToTree(record, name, fileSystem, kind);
        ++entries;
    }
    quint64 entries = 0;
    bool useModel = true;

private:
    ResultModel &m_model;
};

// Bytes the heap hands out at the moment, mapped blocks included.
quint64 HeapBytes()
{
    const struct mallinfo2 info = mallinfo2();
    return quint64(info.uordblks) + quint64(info.hblkhd);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication qapp(argc, argv);
    AppServices::Install(LinuxPlatform::Make());
    const QStringList args = qapp.arguments().mid(1);
    if (args.isEmpty() || args.first().startsWith(QLatin1String("--"))) {
        std::fprintf(stderr, "usage: fat_walk_bench IMAGE [--sector-size N] [--no-sweep] [--no-model]\n");
        return 2;
    }
    const QString image = args.first();
    const qsizetype sizeAt = args.indexOf(QStringLiteral("--sector-size"));
    const quint32 sectorSize = sizeAt >= 0 && sizeAt + 1 < args.size() ? args.at(sizeAt + 1).toUInt() : 512;
    const bool sweep = !args.contains(QStringLiteral("--no-sweep"));

    const QString header = QCoreApplication::applicationDirPath()
        + QStringLiteral("/../share/" PHOTO_APP_NAME "/HeaderFile.cfg");
    if (!HeaderFile::LoadLists(BenchSession().Store(), header, QString())) {
        std::fprintf(stderr, "fat_walk_bench: cannot read %s\n", qPrintable(header));
        return 1;
    }
    QFile probe(image);
    if (!probe.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "fat_walk_bench: cannot read %s\n", qPrintable(image));
        return 1;
    }
    const bool exFat = probe.read(11).mid(3) == "EXFAT   ";
    const quint64 bytes = quint64(QFileInfo(image).size());

    ResultModel model(BenchSession().Store());
    model.ResetForScan();
    WalkSink sink(model);
    sink.useModel = !args.contains(QStringLiteral("--no-model"));
    ReaderScanSetup setup;
    setup.Sink = &sink;
    ScanCounters &counters = BenchSession().Counters();
    setup.Counters = {&counters.FoundBytes, &counters.FoundFileCount, &counters.FoundFolderCount,
                      &counters.FoundEntryCount};
    for (const auto &h : std::as_const(BenchSession().Store().CheckedHeaderList))
        setup.ScanList.append(*h);
    bool stopSweep = false;
    setup.Aborted = [&] { return stopSweep; };

    const quint64 before = ResidentBytes();
    const quint64 heapBefore = HeapBytes();
    QElapsedTimer clock;
    clock.start();
    auto run = [&](FsVolumeReader &reader, auto start) {
        reader.SetScanSetup(setup);
        reader.SetVolume(0, bytes / sectorSize, image, sectorSize);
        if (!sweep)
            QObject::connect(&reader, qOverload<const QString &, const QString &, const QString &>(
                                          &FsVolumeReader::ProcessInfo),
                             [&] { stopSweep = true; });
        start();
    };
    if (exFat) {
        CexFAT reader;
        run(reader, [&] { reader.StartScan(0); });
    } else {
        CDosPartition reader;
        run(reader, [&] { reader.StartScan(); });
    }
    const double seconds = double(clock.nsecsElapsed()) / 1e9;
    const quint64 grown = ResidentBytes() - qMin(before, ResidentBytes());
    const quint64 heapGrown = HeapBytes() - qMin(heapBefore, HeapBytes());
    std::printf("walked %llu bytes in %.2f s: %u files found, %u folders, %llu bytes per find, %llu heap bytes "
                "per find\n",
                (unsigned long long)bytes, seconds, counters.FoundFileCount.load(), counters.FoundFolderCount.load(),
                (unsigned long long)(sink.entries ? grown / sink.entries : 0),
                (unsigned long long)(sink.entries ? heapGrown / sink.entries : 0));
    return 0;
}
