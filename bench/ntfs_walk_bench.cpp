// Times the NTFS reader's scan of an image: the MFT passes (directory walk
// and lost-record pass) apart from the whole scan (with the free-cluster map
// and search). One result line:
//   walked F files in D folders in W s (MFT passes), scan S s, M MFT records
// Usage: ntfs_walk_bench IMAGE [SECTOR_BYTES]
#include "fs/ntfs/NTFileSys.h"
#include "fs/ntfs/NtfsEntrySink.h"
#include "formats/tagNTDIR.h"
#include "scan/HeaderTableSource.h"

#include "platform/linux/LinuxPlatform.h"
#include "widgets/AppServices.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>

#include <cstdio>
#include "PhotoPaths.h"

namespace {

// Keeps two counters and no records, so the measured times include no cost of building a result
// model.
class CountingSink : public NtfsEntrySink
{
public:
    void CreateRoot() override {}
    void AddEntry(tagNTDIR &record, const QString &, int kind) override
    {
        // Entries of any other kind are left out, so the printed files and folders cover
        // KindDirectory entries alone.
        if (kind != KindDirectory)
            return;
        if (record.IsFolder())
            ++folders;
        else
            ++files;
    }
    quint64 files = 0;
    quint64 folders = 0;
};

QList<USERHEADER> BuiltInHeaders()
{
    // The path is fixed at build time, so the benchmark needs the source tree in place when it
    // runs.
    QFile f(QStringLiteral(PHOTO_SOURCE_DIR "/resources/HeaderTable.txt"));
    QList<USERHEADER> rows;
    QString error;
    if (!f.open(QIODevice::ReadOnly) || !HeaderTableSource::Parse(QString::fromUtf8(f.readAll()), &rows, &error))
        std::fprintf(stderr, "cannot read the header table: %s\n", qPrintable(error));
    // Overrides whatever enabled state the parsed rows carry, so the scan gets every type in the
    // table.
    for (USERHEADER &h : rows)
        h.Enabled = 1;
    return rows;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    AppServices::Install(LinuxPlatform::Make());
    if (argc < 2) {
        std::fprintf(stderr, "usage: ntfs_walk_bench IMAGE [SECTOR_BYTES]\n");
        return 2;
    }
    const QString image = QString::fromLocal8Bit(argv[1]);
    const quint32 ss = argc > 2 ? quint32(QByteArray(argv[2]).toUInt()) : 512;
    // The environment holds only a pointer to the sink; declared before the reader, it is
    // destroyed after it.
    CountingSink sink;
    NtfsScanEnvironment env;
    env.Sink = &sink;
    env.Headers = BuiltInHeaders();
    NTFileSys reader;
    reader.SetEnvironment(env);
    VOLUMEINFO volume;
    volume.SectorSize = ss;
    // Whole sectors only: an image of 1,000,000 bytes gives 1953 sectors of 512, and the last 64
    // bytes stay outside the volume.
    const quint64 sectors = quint64(QFileInfo(image).size()) / ss;
    reader.SetVolume(0, sectors, &volume, image);
    QElapsedTimer clock;
    // -1 means the end of the MFT passes was not seen yet; 0 is a valid reading for a pass under
    // one millisecond.
    qint64 mftPasses = -1;
    // The first progress message with exactly this text marks the end of the MFT passes, and later
    // repeats are ignored. If the reader's wording changes, the mark is never set and the whole
    // scan time is printed for both figures.
    QObject::connect(&reader, qOverload<QString>(&NTFileSys::ProcessInfo), [&](const QString &text) {
        if (mftPasses < 0 && text == QLatin1String("Searching critical information"))
            mftPasses = clock.elapsed();
    });
    clock.start();
    reader.StartScan();
    const qint64 total = clock.elapsed();
    const auto mft = reader.Mft();
    std::printf("walked %llu files in %llu folders in %.2f s (MFT passes), scan %.2f s, %llu MFT records\n",
                static_cast<unsigned long long>(sink.files), static_cast<unsigned long long>(sink.folders),
                double(mftPasses < 0 ? total : mftPasses) / 1000.0, double(total) / 1000.0,
                static_cast<unsigned long long>(mft ? mft->RecordCount() : 0));
    return 0;
}
