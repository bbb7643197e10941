// The resume worker with the file-system workers: a saved NTFS scan whose MFT
// lies in several pieces comes back through the run table the file keeps
// (every run list of it, as the format writes one for each extension record),
// with the MFT's place stored in sectors; and a resume that is the first use
// of a reader leaves that reader's worker on the session's thread, so the
// progress of a later live scan reaches the window.

#include "../fs/WorkerTestSupport.h"
#include "../fs/ntfs/NtfsTestSupport.h"

#include "device/IMAGETRAILER.h"
#include "fs/ntfs/NTFileSys.h"
#include "fs/ntfs/NtfsRunEntryCodec.h"
#include "fs/ntfs/QNTFSThread.h"
#include "recover/ScanInfoCodec.h"
#include "recover/ScanInfoWriter.h"
#include "resume/QResumeRecoveryThread.h"
#include "tests/support/SystemTools.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <QtEndian>

#include <map>
#include <utility>

using namespace fstest;
using namespace workertest;

namespace {

// A fixture (or any file) as one of our image files: its bytes and a trailer
// naming its file system, NTFS unless told.
VolumeRef MakeImage(const QString &fixture, const QString &image, FsClassCode fileSystem = FsClassCode::Ntfs)
{
    if (!QFile::copy(QFileInfo(fixture).isAbsolute() ? fixture : fixturePath(fixture), image))
        return nullptr;
    QFile f(image);
    if (!f.setPermissions(f.permissions() | QFileDevice::WriteOwner) || !f.open(QIODevice::Append))
        return nullptr;
    const quint64 bytes = quint64(f.size());
    IMAGETRAILER t = IMAGETRAILER::Blank();
    t.UnitCount = bytes / 512;
    t.ImageType = quint32(MediaKindCode::ImageFixedDisk);
    t.FsClassCode = quint8(fileSystem);
    t.SourceSectorSize = 512;
    f.write(t.Encode());
    auto volume = std::make_shared<VOLUMEINFO>();
    volume->MediaKind = MediaKindCode::ImageFixedDisk;
    volume->FsClass = fileSystem;
    volume->SetDevicePath(image);
    volume->SetDisplayName(QFileInfo(image).fileName());
    volume->SectorSize = 512;
    volume->SizeBytes = bytes;
    volume->SectorCount = bytes / 512;
    return volume;
}

// The boot sector's sectors per cluster and the MFT's and its mirror's first clusters.
struct BootGeometry
{
    quint64 SectorsPerCluster = 0;
    quint64 MftCluster = 0;
    quint64 MirrorCluster = 0;
};

BootGeometry ReadBoot(const QString &image)
{
    QFile f(image);
    BootGeometry g;
    if (!f.open(QIODevice::ReadOnly))
        return g;
    const QByteArray boot = f.read(512);
    g.SectorsPerCluster = quint8(boot.at(13));
    g.MftCluster = qFromLittleEndian<quint64>(boot.constData() + 48);
    g.MirrorCluster = qFromLittleEndian<quint64>(boot.constData() + 56);
    return g;
}

// The run table as a writer stores it for an MFT whose runs from entry
// `at` on lie in an extension record: that run list opens with 'S' again,
// its field counting from cluster 0.
QByteArray WithExtensionRecordAt(const QByteArray &table, int at)
{
    std::vector<NtfsRun> runs;
    QString error;
    if (!NtfsRunEntryCodec::Decode(table, &runs, &error) || at >= int(runs.size()) || runs[size_t(at)].IsSparse())
        return QByteArray();
    QByteArray out = table;
    char *e = out.data() + at * NtfsRunEntryCodec::EntryBytes;
    const quint64 lcn = quint64(runs[size_t(at)].Lcn);
    qToLittleEndian<quint32>(quint32(lcn), e + 8);
    e[12] = char(lcn < 0x80 ? 1 : lcn < 0x8000 ? 2 : lcn < 0x800000 ? 3 : 4);
    e[13] = 'S';
    return out;
}

// A scan of the whole volume in the rig's session, run to its end.
bool ScanWhole(SessionRig &rig, const VolumeRef &volume)
{
    rig.session.SetVolume(volume);
    rig.session.SetRange(0, volume->SectorCount);
    rig.Reset();
    return ScanToTheEnd(*rig.Worker());
}

// The scan-information file of a finished scan of the session.
bool SaveScan(SessionRig &rig, const QString &path, ScanReaderState *state)
{
    const VolumeRef volume = rig.session.Volume();
    state->SectorCount = rig.session.ScanRange[1] - rig.session.ScanRange[0];
    VolumeScanner *worker = rig.Worker();
    return worker && worker->SaveReaderState(state, ScanInfoCodec::SectorSizeOf(*volume))
           && ScanInfoWriter::Write(path, volume.get(), *state, rig.session.Store()).Ok;
}

struct ResumeRun
{
    QStringList errors;
    QStringList ends;
};

ResumeRun Resume(ScanSession &session, const QString &path)
{
    ResumeRun run;
    QObject gui;
    bool done = false;
    QResumeRecoveryThread resume(session);
    QObject::connect(&resume, &QResumeRecoveryThread::ErrorInFile, &gui,
                     [&run](const QString &text) { run.errors << text; });
    QObject::connect(&resume, &QResumeRecoveryThread::HintForConnectDrive, &gui,
                     [&run](const QString &text) { run.errors << QStringLiteral("connect ") + text; });
    QObject::connect(&resume, &WorkerThread::CompleteProcess, &gui, [&run] { run.ends << QStringLiteral("done"); });
    QObject::connect(&resume, &WorkerThread::AbortProcess, &gui, [&run] { run.ends << QStringLiteral("abort"); });
    QObject::connect(&resume, &QThread::finished, &gui, [&done] { done = true; });
    resume.StartResume(path);
    WaitFor([&] { return done; });
    return run;
}

class ResumeThread : public ::testing::Test
{
protected:
    QTemporaryDir dir;
    QString image;
    QString saved;

    void SetUp() override
    {
        NTFS_REQUIRE_FUSE_IMAGES();
        testsession::ResetRunState();
        image = dir.filePath(QStringLiteral("fragmented.dmg"));
        saved = dir.filePath(QStringLiteral("scan info"));
    }
    void TearDown() override { testsession::ResetRunState(); }
};

} // namespace

// The fixture's MFT grew in four pieces while its files were written.
TEST_F(ResumeThread, ASavedScanOfAFragmentedMftComesBackThroughTheStoredRunTable)
{
    const VolumeRef volume = MakeImage(QStringLiteral("ntfs_fuse.img"), image);
    ASSERT_TRUE(volume);
    SessionRig first;
    ASSERT_TRUE(ScanWhole(first, volume));

    // The files whose MFT records lie beyond the MFT's first piece, as read
    // straight after the scan.
    auto *ntfs = qobject_cast<QNTFSThread *>(first.Worker());
    ASSERT_NE(ntfs, nullptr);
    const std::shared_ptr<const NtfsMft> mft = ntfs->Reader()->Mft();
    ASSERT_TRUE(mft);
    ASSERT_GT(mft->Runs().size(), 2u) << "the fixture's MFT is in pieces";
    const quint64 recordsInFirstPiece =
        mft->Runs()[0].Length * ntfs->Reader()->Volume().ClusterBytes() / ntfs->Reader()->Volume().RecordBytes();
    std::map<qint64, QByteArray> before;
    for (const tagNTDIR &entry : first.FileList())
        if (quint64(entry.Id & 0xFFFFFFFF) >= recordsInFirstPiece && entry.Size > 0 && !entry.FoundBySignature)
            before[entry.Id] = first.ReadBack(entry);
    ASSERT_GT(before.size(), 2u);

    // The MFT's place is kept in sectors, as the boot sector gives it in clusters.
    ScanReaderState state;
    ASSERT_TRUE(SaveScan(first, saved, &state));
    const BootGeometry boot = ReadBoot(image);
    EXPECT_EQ(state.Ntfs.MftSector, boot.MftCluster * boot.SectorsPerCluster);
    EXPECT_EQ(state.Ntfs.MirrorSector, boot.MirrorCluster * boot.SectorsPerCluster);
    EXPECT_EQ(state.Ntfs.SectorsPerCluster, boot.SectorsPerCluster);
    // ... field by field at its offset (after the image's sector count).
    QFile file(saved);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    const char *block = bytes.constData() + ScanInfoCodec::StateOffset + 8;
    EXPECT_EQ(qFromLittleEndian<quint16>(block), boot.SectorsPerCluster);
    EXPECT_EQ(qFromLittleEndian<quint64>(block + 4), state.Ntfs.MftSector);
    EXPECT_EQ(qFromLittleEndian<quint64>(block + 12), state.Ntfs.MirrorSector);
    file.close();

    // Written again as the format keeps the runs of an extension record.
    state.Ntfs.RunTable = WithExtensionRecordAt(state.Ntfs.RunTable, 2);
    ASSERT_FALSE(state.Ntfs.RunTable.isEmpty());
    ASSERT_TRUE(ScanInfoWriter::Write(saved, volume.get(), state, first.session.Store()).Ok);
    first.session.ReleaseWorkers();

    // Record 0 of the MFT and of its mirror are gone (in the test's own copy
    // of the image): only the stored table can place the records now.
    QFile damaged(image);
    ASSERT_TRUE(damaged.open(QIODevice::ReadWrite));
    for (quint64 sector : {state.Ntfs.MftSector, state.Ntfs.MirrorSector}) {
        ASSERT_TRUE(damaged.seek(qint64(sector * 512)));
        damaged.write(QByteArray(1024, '\0'));
    }
    damaged.close();

    SessionRig second;
    const ResumeRun run = Resume(second.session, saved);
    EXPECT_TRUE(run.errors.isEmpty()) << run.errors.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(run.ends, QStringList{QStringLiteral("done")});
    std::map<qint64, tagNTDIR> byId;
    for (const tagNTDIR &entry : second.FileList())
        byId[entry.Id] = entry;
    for (const auto &[id, data] : before) {
        SCOPED_TRACE(id);
        ASSERT_EQ(byId.count(id), 1u);
        EXPECT_EQ(second.ReadBack(byId[id]), data);
    }
}

// A resume that is the first use of the NTFS reader in the session: the
// worker is made on the session's thread, so after the resume thread has
// ended a live scan's progress still reaches this thread.
TEST_F(ResumeThread, ALiveScanAfterAResumeSendsItsProgress)
{
    const VolumeRef volume = MakeImage(QStringLiteral("ntfs_fuse.img"), image);
    ASSERT_TRUE(volume);
    {
        SessionRig first;
        ASSERT_TRUE(ScanWhole(first, volume));
        ScanReaderState state;
        ASSERT_TRUE(SaveScan(first, saved, &state));
    }

    SessionRig rig;
    ASSERT_EQ(Resume(rig.session, saved).ends, QStringList{QStringLiteral("done")});
    VolumeScanner *worker = rig.session.VolumeScannerFor(FsClassCode::Ntfs);
    ASSERT_NE(worker, nullptr);
    EXPECT_EQ(worker->thread(), rig.session.thread());
    EXPECT_EQ(qobject_cast<QNTFSThread *>(worker)->Reader()->thread(), rig.session.thread());

    QObject gui;
    int statusTexts = 0, steps = 0, totals = 0;
    QString finished;
    QObject::connect(worker, &VolumeScanner::StatusText, &gui, [&] { ++statusTexts; });
    QObject::connect(worker, &VolumeScanner::ProgressStep, &gui, [&] { ++steps; });
    QObject::connect(worker, &VolumeScanner::TotalsChanged, &gui, [&] { ++totals; });
    QObject::connect(worker, &VolumeScanner::ScanFinished, &gui, [&](const QString &s) { finished = s; });
    rig.Reset();
    ASSERT_TRUE(ScanToTheEnd(*worker));
    EXPECT_FALSE(finished.isEmpty());
    EXPECT_GT(statusTexts, 0);
    EXPECT_GT(steps, 0);
    EXPECT_GT(totals, 0);
}

// A second start while a load runs only stops it: the load ends as aborted
// and no second one begins. Once it has ended, a start loads the file again,
// whole.
TEST_F(ResumeThread, ASecondStartWhileLoadingStopsItAndALaterStartLoadsAgain)
{
    const VolumeRef volume = MakeImage(QStringLiteral("ntfs_fuse.img"), image);
    ASSERT_TRUE(volume);
    size_t files = 0;
    {
        SessionRig first;
        ASSERT_TRUE(ScanWhole(first, volume));
        files = first.FileList().size();
        ScanReaderState state;
        ASSERT_TRUE(SaveScan(first, saved, &state));
    }
    ASSERT_GT(files, 5u);

    SessionRig rig;
    QResumeRecoveryThread resume(rig.session);
    QObject gui;
    QStringList ends;
    int runs = 0;
    bool done = false, startAgain = true;
    // Asked again once the load has found its source, from the load itself.
    QObject::connect(&resume, &QResumeRecoveryThread::ResumeRecoveryInitialSettings, &resume, [&] {
        ++runs;
        if (std::exchange(startAgain, false))
            resume.StartResume(saved);
    }, Qt::DirectConnection);
    QObject::connect(&resume, &WorkerThread::CompleteProcess, &gui, [&] { ends << QStringLiteral("done"); });
    QObject::connect(&resume, &WorkerThread::AbortProcess, &gui, [&] { ends << QStringLiteral("abort"); });
    QObject::connect(&resume, &QThread::finished, &gui, [&] { done = true; });
    resume.StartResume(saved);
    ASSERT_TRUE(WaitFor([&] { return done; }));
    QCoreApplication::processEvents();
    EXPECT_EQ(ends, QStringList{QStringLiteral("abort")});
    EXPECT_EQ(runs, 1);
    EXPECT_FALSE(g_AbortRequested.load()) << "the stop ends with the run it stopped";

    done = false;
    rig.Reset();
    resume.StartResume(saved);
    ASSERT_TRUE(WaitFor([&] { return done; }));
    QCoreApplication::processEvents();
    EXPECT_EQ(ends, QStringList({QStringLiteral("abort"), QStringLiteral("done")}));
    EXPECT_EQ(runs, 2);
    EXPECT_FALSE(resume.LoadFailed());
    EXPECT_EQ(rig.FileList().size(), files);
}

namespace {

// A FAT16 volume of 4096-byte sectors and clusters (64 MiB, no partition
// table), made by mkfs.vfat and filled by mtools: 40 MiB of zeros first, then
// a photo whose clusters are split by another file, all past the first eighth
// of the volume (which a table kept in 512-byte sectors would cover).
bool MakeFat4k(const QString &path)
{
    using namespace systemtools;
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || !f.resize(64 << 20))
        return false;
    f.close();
    qputenv("MTOOLS_SKIP_CHECK", "1");
    const QString dir = QFileInfo(path).absolutePath();
    const QString filler = dir + QStringLiteral("/filler.bin");
    QFile zeros(filler);
    if (!zeros.open(QIODevice::WriteOnly) || !zeros.resize(40 << 20))
        return false;
    zeros.close();
    const QString photo = fixturePath(QStringLiteral("media/photo_exif.jpg"));
    const QString small = fixturePath(QStringLiteral("media/picture.gif"));
    return RunTool(Tool("mkfs.vfat"), {"-F", "16", "-S", "4096", "-s", "1", "-n", "RESUME4K", path})
           && RunTool(Tool("mcopy"), {"-i", path, filler, "::/filler.bin"})
           && RunTool(Tool("mcopy"), {"-i", path, small, "::/gap.gif"})
           && RunTool(Tool("mcopy"), {"-i", path, small, "::/between.gif"})
           && RunTool(Tool("mdel"), {"-i", path, "::/gap.gif"})
           && RunTool(Tool("mcopy"), {"-i", path, photo, "::/late.jpg"});
}

} // namespace

// A saved scan of a volume whose boot sector gives 4096-byte sectors, read in
// 512-byte ones (a copy of a partition of a drive with such sectors): the file
// keeps the volume's whole table, so the resumed scan reads every file as
// the scan did, the split photo past the first eighth of the volume included.
TEST_F(ResumeThread, ASavedScanOfAVolumeOf4096ByteSectorsComesBackWhole)
{
    for (const char *tool : {"mkfs.vfat", "mcopy", "mdel"})
        ASSERT_FALSE(systemtools::Tool(tool).isEmpty()) << tool << " is not installed";
    const QString fat = dir.filePath(QStringLiteral("fat4k.fs"));
    ASSERT_TRUE(MakeFat4k(fat));
    struct Case
    {
        QString source;
        FsClassCode fileSystem;
    };
    QList<Case> cases = {{fat, FsClassCode::Fat}, {QStringLiteral("ntfs_4kn.img"), FsClassCode::Ntfs}};
    if (QFileInfo::exists(fixturePath(QStringLiteral("exfat_4k.img"))))
        cases.append({QStringLiteral("exfat_4k.img"), FsClassCode::ExFat});
    for (const Case &c : cases) {
        SCOPED_TRACE(c.source.toStdString());
        const QString copy = dir.filePath(QFileInfo(c.source).completeBaseName() + QStringLiteral(".dmg"));
        const VolumeRef volume = MakeImage(c.source, copy, c.fileSystem);
        ASSERT_TRUE(volume);
        std::map<QString, QByteArray> before;
        {
            SessionRig first;
            ASSERT_TRUE(ScanWhole(first, volume));
            for (const tagNTDIR &entry : first.FileList())
                if (!entry.FoundBySignature)
                    before[entry.Name] = first.ReadBack(entry);
            ScanReaderState state;
            ASSERT_TRUE(SaveScan(first, saved, &state));
            // The whole FAT is kept: its sectors (16-bit field 22 of a FAT16
            // boot sector, 32-bit field 84 of an exFAT one) of 4096 bytes.
            QFile boot(copy);
            ASSERT_TRUE(boot.open(QIODevice::ReadOnly));
            const QByteArray sector = boot.read(512);
            if (c.fileSystem == FsClassCode::Fat) {
                EXPECT_EQ(state.Fat.Fat.size(), qFromLittleEndian<quint16>(sector.constData() + 22) * 4096);
            } else if (c.fileSystem == FsClassCode::ExFat) {
                EXPECT_EQ(state.ExFat.Fat.size(), qFromLittleEndian<quint32>(sector.constData() + 84) * 4096);
            }
        }
        ASSERT_GE(before.size(), 2u);
        if (c.fileSystem == FsClassCode::Fat) {
            ASSERT_EQ(before.count(QStringLiteral("late.jpg")), 1u);
            EXPECT_TRUE(before[QStringLiteral("late.jpg")] == fixtureBytes(QStringLiteral("media/photo_exif.jpg")));
        }

        SessionRig second;
        const ResumeRun run = Resume(second.session, saved);
        EXPECT_TRUE(run.errors.isEmpty()) << run.errors.join(QLatin1Char('\n')).toStdString();
        EXPECT_EQ(run.ends, QStringList{QStringLiteral("done")});
        std::map<QString, QByteArray> after;
        for (const tagNTDIR &entry : second.FileList())
            if (!entry.FoundBySignature)
                after[entry.Name] = second.ReadBack(entry);
        for (const auto &[name, data] : before) {
            SCOPED_TRACE(name.toStdString());
            ASSERT_EQ(after.count(name), 1u);
            EXPECT_TRUE(after[name] == data) << after[name].size() << " bytes, " << data.size() << " before";
        }
    }
}
