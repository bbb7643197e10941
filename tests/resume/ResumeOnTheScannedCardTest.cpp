// A saved scan is resumed only on the card it was made of: the scan takes its
// card's identity as it begins, the file keeps it, and the loader takes back
// the card that has it, at whatever device path it is attached now. Another
// card made alike (the same size, file system, label and names, other
// photos) in its place is refused, so no file of it is written under the
// saved names.

#include "../fs/WorkerTestSupport.h"

#include "device/DeviceList.h"
#include "recover/SaveEveryFind.h"
#include "recover/ScanInfoCodec.h"
#include "recover/ScanInfoReader.h"
#include "recover/ScanInfoWriter.h"
#include "resume/QResumeRecoveryThread.h"

#include <QCryptographicHash>
#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>

using namespace fstest;
using namespace workertest;

namespace {

constexpr quint64 kCardSectors = 8 * 1024 * 1024 / 512;

// A card reader without a serial number: a disk and the card's volume, as
// the device list has them, read from the file at path.
void AttachCardReader(const QString &path)
{
    VOLUMEINFO disk;
    disk.MediaKind = MediaKindCode::BlockStorage;
    disk.SetDevicePath(path);
    disk.SectorSize = 512;
    disk.SizeBytes = kCardSectors * 512;
    disk.SizeText = QStringLiteral("8.00 MB");
    const VolumeRef d = g_DeviceList.Append(disk);
    VOLUMEINFO volume = disk;
    volume.MediaKind = MediaKindCode::None;
    volume.ParentNumber = d->DeviceNumber;
    volume.SectorCount = kCardSectors;
    volume.SizeBytes = 0;
    volume.FsClass = FsClassCode::Fat;
    volume.SetDisplayName(QStringLiteral("EOS_DIGITAL"));
    g_DeviceList.Append(volume);
}

// The volume record a window hands over when the card is chosen.
VolumeRef ChosenCard(const QString &path)
{
    for (const VolumeRef &r : g_DeviceList.Records())
        if (r->IsVolume() && r->DevicePath == path) {
            auto chosen = std::make_shared<VOLUMEINFO>(*r);
            chosen->SizeBytes = chosen->SectorCount * 512;
            return chosen;
        }
    return nullptr;
}

struct ResumedScan
{
    QStringList said; // ErrorInFile and HintForConnectDrive, in order
    int files = 0;
};

ResumedScan ResumeScan(ScanSession &session, const QString &file)
{
    ResumedScan out;
    QObject gui;
    bool done = false;
    QResumeRecoveryThread resume(session);
    QObject::connect(&resume, &QResumeRecoveryThread::ErrorInFile, &gui, [&](const QString &t) { out.said << t; });
    QObject::connect(&resume, &QResumeRecoveryThread::HintForConnectDrive, &gui,
                     [&](const QString &t) { out.said << QStringLiteral("connect ") + t; });
    QObject::connect(&resume, &QThread::finished, &gui, [&done] { done = true; });
    resume.StartResume(file);
    WaitFor([&] { return done; });
    out.files = int(session.Counters().FoundFileCount.load());
    return out;
}

// The bytes of every file saved under dir, by name.
QHash<QString, QByteArray> SavedFileBytes(const QString &dir)
{
    QHash<QString, QByteArray> out;
    QDirIterator it(dir, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        QFile f(it.next());
        if (f.open(QIODevice::ReadOnly))
            out.insert(it.fileName(), f.readAll());
    }
    return out;
}

// Scans the card volume at path to its end and saves the scan to file: with
// the identity the scan took, as the results window saves it, or without
// one, as a scan was saved before identities were kept. The identity taken.
MediumIdentity ScanCardAndSave(const QString &path, const QString &file, bool keepIdentity)
{
    SessionRig rig;
    const VolumeRef card = ChosenCard(path);
    rig.session.SetVolume(card);
    rig.session.SetRange(0, kCardSectors);
    rig.Reset();
    if (!card || !ScanToTheEnd(*rig.Worker()))
        return {};
    ScanReaderState state;
    state.SectorCount = kCardSectors;
    VOLUMEINFO source = *card;
    if (keepIdentity)
        source.Identity = rig.session.ScannedMediumIdentity();
    if (!rig.Worker()->SaveReaderState(&state, 512)
        || !ScanInfoWriter::Write(file, &source, state, rig.session.Store()).Ok)
        return {};
    return rig.session.ScannedMediumIdentity();
}

class ResumeOnTheScannedCard : public ::testing::Test
{
protected:
    QTemporaryDir dir;
    void SetUp() override
    {
        testsession::ResetRunState();
        g_DeviceList.Clear(true);
    }
    void TearDown() override
    {
        g_DeviceList.Clear(true);
        testsession::ResetRunState();
    }
    // A reader slot: the file that serves as its device, holding a card.
    QString Slot(const char *name, const char *card)
    {
        const QString path = dir.filePath(QLatin1String(name));
        QFile::remove(path);
        return QFile::copy(fixturePath(QLatin1String(card)), path) ? path : QString();
    }
};

} // namespace

TEST_F(ResumeOnTheScannedCard, AnotherCardMadeAlikeIsRefusedAndTheScannedOneFoundElsewhere)
{
    const QString sdb = Slot("sdb", "twin_card_a.img");
    ASSERT_FALSE(sdb.isEmpty());
    AttachCardReader(sdb);

    // The scan of card A takes its identity as it begins; the saved record
    // keeps it.
    const QString file = dir.filePath(QStringLiteral("card-a.scan"));
    const MediumIdentity identity = ScanCardAndSave(sdb, file, true);
    EXPECT_EQ(identity.Text(), QStringLiteral("0A0A-0A01"));
    EXPECT_EQ(ScanInfoReader::ReadSummary(file).Source.Identity, identity);

    // Card B in its place: the same size, layout and names; not taken.
    ASSERT_EQ(Slot("sdb", "twin_card_b.img"), sdb);
    {
        SessionRig rig;
        const ResumedScan b = ResumeScan(rig.session, file);
        ASSERT_EQ(b.said.size(), 1) << qPrintable(b.said.join(QLatin1Char('\n')));
        EXPECT_TRUE(b.said.first().startsWith(QStringLiteral("connect "))) << qPrintable(b.said.first());
        EXPECT_EQ(b.files, 0);
    }

    // Card A back under another device name: found there, and every photo
    // saved from it is card A's.
    const QString sdc = Slot("sdc", "twin_card_a.img");
    AttachCardReader(sdc);
    SessionRig rig;
    const ResumedScan a = ResumeScan(rig.session, file);
    EXPECT_TRUE(a.said.isEmpty()) << qPrintable(a.said.join(QLatin1Char('\n')));
    ASSERT_EQ(a.files, 12);
    ASSERT_TRUE(rig.session.Volume());
    EXPECT_EQ(rig.session.Volume()->DevicePath, sdc);
    EXPECT_EQ(rig.session.ScannedMediumIdentity().Text(), QStringLiteral("0A0A-0A01"));
    const QString out = dir.filePath(QStringLiteral("out"));
    ASSERT_TRUE(QDir().mkpath(out));
    const SaveEveryFind::Outcome saved = SaveEveryFind::Run(rig.session, sdc, out, *rig.session.Volume(),
                                                            rig.session.FilesOf(FsClassCode::Fat));
    EXPECT_EQ(saved.Saved, 12u) << qPrintable(saved.Damaged.join(QLatin1Char('\n')));
    const QHash<QString, QByteArray> files = SavedFileBytes(out);
    int checked = 0;
    for (const auto &row : readFixtureManifest(QStringLiteral("twin_cards.tsv")).rows) {
        if (row.value(QStringLiteral("image")) != QLatin1String("twin_card_a.img"))
            continue;
        const QString name = row.value(QStringLiteral("path")).section(QLatin1Char('/'), -1);
        EXPECT_EQ(files.value(name), fixtureBytes(QStringLiteral("media/") + row.value(QStringLiteral("source"))))
            << qPrintable(name);
        ++checked;
    }
    EXPECT_EQ(checked, 12);
}

// A scan saved before scans kept their medium's identity: the loader, left
// to itself, takes no card that fits by size and place alone (only the user
// can say it is the one); handed the card the user took, it loads on it and
// the session names the card from then on.
TEST_F(ResumeOnTheScannedCard, AnOlderScanIsLoadedOnlyOnTheCardTheUserTook)
{
    const QString sdb = Slot("sdb", "twin_card_b.img");
    ASSERT_FALSE(sdb.isEmpty());
    AttachCardReader(sdb);
    const QString file = dir.filePath(QStringLiteral("older.scan"));
    ASSERT_TRUE(ScanCardAndSave(sdb, file, false).IsKnown());
    ASSERT_FALSE(ScanInfoReader::ReadSummary(file).Source.Identity.IsKnown());
    {
        SessionRig rig;
        const ResumedScan alone = ResumeScan(rig.session, file);
        ASSERT_EQ(alone.said.size(), 1);
        EXPECT_TRUE(alone.said.first().startsWith(QStringLiteral("connect ")));
        EXPECT_EQ(alone.files, 0);
    }
    SessionRig rig;
    {
        QObject gui;
        bool done = false;
        QResumeRecoveryThread resume(rig.session);
        QObject::connect(&resume, &QThread::finished, &gui, [&done] { done = true; });
        auto medium = std::make_shared<VOLUMEINFO>(*ChosenCard(sdb));
        medium->Identity = MediumIdentity::OfSerial(MediumIdentity::Kind::FatVolumeId, 0x0B0B0B02);
        resume.StartResume(file, medium);
        WaitFor([&] { return done; });
    }
    EXPECT_EQ(rig.session.Counters().FoundFileCount.load(), 12u);
    EXPECT_EQ(rig.session.ScannedMediumIdentity().Text(), QStringLiteral("0B0B-0B02"));
}
