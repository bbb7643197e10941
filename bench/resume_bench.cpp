// Resuming a saved scan: a scan-information file of a FAT scan with
// 1,000,000 entries (or the count given) is generated, then loaded by the
// resume thread into the program's result model, as the results window does.
// Prints
//   resumed N entries in S s (file B MB): R entries/s, peak RSS M MB
// The source of the saved scan is a small image file of ours, made beside it.
//   resume_bench [COUNT]

#include "device/VolumeInfoCodec.h"
#include "device/IMAGETRAILER.h"
#include "platform/linux/LinuxPlatform.h"
#include "recover/ScanInfoCodec.h"
#include "resume/QResumeRecoveryThread.h"
#include "scan/ScanSession.h"
#include "widgets/AppServices.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QtEndian>

#include <sys/resource.h>

#include <cstdio>

namespace {

// The session every scan of this benchmark runs in.
ScanSession &BenchSession()
{
    static ScanSession session;
    return session;
}

constexpr quint32 FilesPerFolder = 999;

// Four bytes in little-endian order, whatever the host's order is.
QByteArray U32(quint32 v)
{
    QByteArray b(4, '\0');
    qToLittleEndian(v, b.data());
    return b;
}

bool MakeImage(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        return false;
    f.write(QByteArray(1 << 20, '\0'));
    // The trailer follows 1 MiB of data, and its 2048 units of 512 bytes are that same 1048576
    // bytes; the volume record in MakeScanFile repeats both numbers, so they change together.
    IMAGETRAILER t = IMAGETRAILER::Blank();
    t.UnitCount = 2048;
    t.ImageType = quint32(MediaKindCode::ImageFixedDisk);
    t.FsClassCode = quint8(FsClassCode::Fat);
    t.SourceSectorSize = 512;
    return f.write(t.Encode()) == IMAGETRAILER::Size;
}

// Root, then folders of 999 photos each, until count entries.
bool MakeScanFile(const QString &path, const QString &image, quint32 count)
{
    VOLUMEINFO v;
    v.MediaKind = MediaKindCode::ImageFixedDisk;
    v.FsClass = FsClassCode::Fat;
    v.SectorSize = 512;
    v.SectorCount = 2048;
    v.SetDevicePath(image);
    v.SetDisplayName(QStringLiteral("bench.dmg"));
    ScanReaderState state;
    state.SectorCount = 2048;
    state.Fat.SectorsPerCluster = 1;
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        return false;
    QByteArray head = ScanInfoCodec::EncodeHeader(QStringLiteral("bench"));
    // The count comes before the entries, so the loop below has to write exactly that many.
    head += VolumeInfoCodec::Encode(v) + ScanInfoCodec::EncodeState(v, state) + U32(count);
    f.write(head);
    tagNTDIR r;
    // Entry 0, the root, is filled here because the loop rebuilds r only from entry 1 on.
    r.Id = 1;
    r.Flags = EntryFlags::Folder;
    QByteArray chunk;
    qint64 folder = 1;
    for (quint32 i = 0; i < count; ++i) {
        if (i > 0) {
            // A group is one folder and its 999 files, 1000 entries, so i = 1, 1001, 2001 start
            // folders. Ids are i + 1: folder 2 holds files 3 to 1001, then comes folder 1002.
            const bool newFolder = (i - 1) % (FilesPerFolder + 1) == 0;
            r = tagNTDIR();
            r.Id = qint64(i) + 1;
            if (newFolder) {
                r.ParentId = 1;
                r.Flags = EntryFlags::Folder;
                folder = r.Id;
            } else {
                r.ParentId = folder;
                r.Flags = EntryFlags::File;
                r.Size = 3000000 + i;
                r.Location = 100 + i;
                r.ModifiedDate = 0x5A21;
            }
        }
        const QString name = r.IsFolder() ? QStringLiteral("DIR%1").arg(r.Id) : QStringLiteral("IMG_%1.JPG").arg(r.Id);
        // The length written before the name counts bytes, not characters: DIR2 is 4 UTF-16 units,
        // so 8.
        QByteArray utf16(reinterpret_cast<const char *>(name.utf16()), name.size() * 2);
        chunk += ScanInfoCodec::EncodeEntry(r, true) + U32(quint32(utf16.size())) + utf16 + U32(0);
        // Written out in pieces of about 1 MiB, because the peak memory printed at the end covers
        // the whole process, this generator included.
        if (chunk.size() > (1 << 20)) {
            f.write(chunk);
            chunk.clear();
        }
    }
    return f.write(chunk) == chunk.size() && f.flush();
}

// Linux gives ru_maxrss in KiB. It is the highest value since the process started, not the use at
// the time of the call.
long PeakRssMb()
{
    struct rusage u {};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss / 1024;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication qapp(argc, argv);
    AppServices::Install(LinuxPlatform::Make());
    // Text that is not a number becomes 0, which the check below refuses.
    const quint32 count = argc > 1 ? quint32(QByteArray(argv[1]).toUInt()) : 1000000;
    QTemporaryDir dir;
    const QString image = dir.filePath(QStringLiteral("bench.dmg"));
    const QString file = dir.filePath(QStringLiteral("bench.scan"));
    if (count == 0 || !MakeImage(image) || !MakeScanFile(file, image, count)) {
        std::fprintf(stderr, "resume_bench: cannot write the files\n");
        return 1;
    }
    BenchSession().SetWorkFolder(dir.path());
    QResumeRecoveryThread thread(BenchSession());
    QString error;
    // Without a context object the lambda runs in whichever thread emits the signal, so error is
    // read only after wait() has returned.
    QObject::connect(&thread, &QResumeRecoveryThread::ErrorInFile, [&error](const QString &e) { error = e; });
    QElapsedTimer clock;
    clock.start();
    thread.StartResume(file);
    thread.wait();
    const double seconds = double(clock.nsecsElapsed()) / 1e9;
    // Delivers what was queued for the main thread before the store is counted; the clock has been
    // read already, so this is not in the time.
    QCoreApplication::processEvents();
    const quint64 entries = quint64(BenchSession().Store().ItemHash.size());
    if (!error.isEmpty() || entries < count) {
        std::fprintf(stderr, "resume_bench: %s (%llu entries)\n", qPrintable(error), (unsigned long long)entries);
        return 1;
    }
    std::printf("resumed %llu entries in %.2f s (file %.0f MB): %.0f entries/s, peak RSS %ld MB\n",
                (unsigned long long)entries, seconds, double(QFile(file).size()) / 1e6, double(entries) / seconds,
                PeakRssMb());
    return 0;
}
