// Writes the seed corpus of scan_info_fuzz: real scan-information files of
// real scans. The fixture images (FAT12, exFAT with files, NTFS) are scanned
// by their readers into a result model, and the program's own writer saves
// each scan with its reader's state block; the FAT scan's entries are saved
// once more in the signature form (no source), as a raw scan's are.
//
//   make_scan_info_seeds FIXTURE_DIR OUTDIR
#include "device/ScopedSectorSource.h"
#include "fs/common/ResultModelSink.h"
#include "fs/exfat/CexFAT.h"
#include "fs/fat/CDosPartition.h"
#include "fs/ntfs/NTFileSys.h"
#include "fs/ntfs/NtfsResultModelSink.h"
#include "platform/fake/FakeSectorSource.h"
#include "recover/ScanInfoWriter.h"
#include "results/model/ResultModel.h"
#include "results/model/ResultStore.h"
#include "scan/HeaderTableSource.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cstdio>
#include "PhotoPaths.h"

namespace {

const QString kSaveTime = QStringLiteral("Mon Dec 14 2026 , 10:00:00");

// The built-in types, every one enabled, as a scan of everything runs.
QList<USERHEADER> BuiltInTypes()
{
    QFile f(QStringLiteral(PHOTO_SOURCE_DIR "/resources/HeaderTable.txt"));
    QList<USERHEADER> rows;
    QString error;
    if (!f.open(QIODevice::ReadOnly) || !HeaderTableSource::Parse(QString::fromUtf8(f.readAll()), &rows, &error))
        std::fprintf(stderr, "the header table could not be read: %s\n", qPrintable(error));
    for (USERHEADER &h : rows)
        h.Enabled = 1;
    return rows;
}

VOLUMEINFO Volume(const QString &path, FsClassCode fs, quint64 sectors)
{
    VOLUMEINFO v;
    v.FsClass = fs;
    v.MediaKind = MediaKindCode::ImageVolume;
    v.SectorSize = 512;
    v.SectorCount = sectors;
    v.SetDisplayName(QFileInfo(path).fileName());
    v.SetDevicePath(path);
    return v;
}

bool Write(const QString &out, const VOLUMEINFO *v, const ScanReaderState &state, const ResultStore &store)
{
    const ScanInfoWriter::Result r = ScanInfoWriter::Write(out, v, state, store, nullptr, kSaveTime);
    std::printf("%s: %u entries%s%s\n", qPrintable(out), r.Entries, r.Ok ? "" : ", failed: ",
                qPrintable(r.Error));
    return r.Ok;
}

template <typename Reader>
bool ScanClusterVolume(const QString &image, FsClassCode fs, const QString &out, const QString &rawOut = {})
{
    const quint64 sectors = quint64(QFileInfo(image).size()) / 512;
    ResultStore store;
    ResultModel model(store);
    ResultModelSink sink(model);
    Reader reader;
    ReaderScanSetup setup;
    setup.Sink = &sink;
    setup.ScanList = BuiltInTypes();
    reader.SetScanSetup(setup);
    reader.SetVolume(0, sectors, image, 512);
    reader.StartScan();
    const VOLUMEINFO v = Volume(image, fs, sectors);
    ScanReaderState state;
    state.SectorCount = sectors;
    if constexpr (std::is_same_v<Reader, CDosPartition>)
        reader.SaveState(&state.Fat, 512);
    else
        reader.SaveState(&state.ExFat, 512);
    bool ok = Write(out, &v, state, store);
    if (!rawOut.isEmpty())
        ok = Write(rawOut, nullptr, ScanReaderState(), store) && ok;
    return ok;
}

bool ScanNtfs(const QString &image, const QString &out)
{
    const quint64 sectors = quint64(QFileInfo(image).size()) / 512;
    ResultStore store;
    ResultModel model(store);
    NtfsResultModelSink sink(model);
    NTFileSys reader;
    NtfsScanEnvironment env;
    env.Sink = &sink;
    env.Headers = BuiltInTypes();
    reader.SetEnvironment(env);
    const VOLUMEINFO v = Volume(image, FsClassCode::Ntfs, sectors);
    reader.SetVolume(0, sectors, &v, image);
    reader.StartScan();
    ScanReaderState state;
    state.SectorCount = sectors;
    reader.SaveState(&state.Ntfs);
    return Write(out, &v, state, store);
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: make_scan_info_seeds FIXTURE_DIR OUTDIR\n");
        return 2;
    }
    const QDir fixtures(QString::fromLocal8Bit(argv[1]));
    const QDir out(QString::fromLocal8Bit(argv[2]));
    if (!QDir().mkpath(out.path()))
        return 1;
    // The images are read from memory through the read gate, as the tests read them.
    auto source = std::make_shared<FakeSectorSource>();
    for (const char *name : {"fat12.img", "exfat_files.img", "ntfs.img"}) {
        QFile f(fixtures.filePath(QString::fromLatin1(name)));
        if (!f.open(QIODevice::ReadOnly)) {
            std::fprintf(stderr, "%s: cannot be read\n", qPrintable(f.fileName()));
            return 1;
        }
        source->SetImage(f.fileName(), f.readAll());
    }
    const ScopedSectorSource gate(source);
    bool ok = ScanClusterVolume<CDosPartition>(fixtures.filePath("fat12.img"), FsClassCode::Fat,
                                               out.filePath("fat12.scan"), out.filePath("raw.scan"));
    ok = ScanClusterVolume<CexFAT>(fixtures.filePath("exfat_files.img"), FsClassCode::ExFat,
                                   out.filePath("exfat.scan")) && ok;
    ok = ScanNtfs(fixtures.filePath("ntfs.img"), out.filePath("ntfs.scan")) && ok;
    return ok ? 0 : 1;
}
