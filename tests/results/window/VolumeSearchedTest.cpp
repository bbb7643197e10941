// A FAT, exFAT or NTFS volume that its reader cannot read as a file system
// is searched by its sectors by the reader itself. The results window says
// so at the end, whether the search found files or not, never a bare
// "No Data Found !", and offers no second search of the same sectors.

#include "WindowTestSupport.h"

#include "../../fs/FsTestSupport.h"

#include "results/model/TREEITEM.h"
#include "results/window/ScanResults.h"
#include "results/window/GlobalApp.h"
#include "scan/HeaderFile.h"

#include <QTemporaryDir>
#include <QtEndian>
#include <gtest/gtest.h>

using namespace windowtest;

namespace {

struct SearchedCase
{
    const char *what;
    FsClassCode fileSystem;
    const char *image; // a fixture with its first and last sectors zeroed, or null: 2 MiB of zeros
    bool mftOnly;      // the NTFS fixture keeps its boot sectors and loses record 0 of its MFT and mirror
    const char *text;  // the box's text and informative text
    bool found;        // the search found files: the window stays, with no second box
};

// The reason as the reader finds it: sectors of zeros read well, and hold
// no boot sector.
const char *const kNoBoot = "Its boot sector is damaged, and the volume keeps no backup of it.";
const QString kTitle = QStringLiteral("The file system of this volume could not be read.|");
const QString kSearchedFound = QStringLiteral(" Its sectors were searched for files by their content: the files found are "
                                      "under \"Raw Files\", without their names and folders.");
const QString kSearchedNone = QStringLiteral(" Its sectors were searched for files by their content, and none were found.");

class VolumeSearched : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(FreshRun());
        ASSERT_TRUE(dir.isValid());
    }
    void TearDown() override
    {
        window.reset();
        GlobalApp::Instance().ResetRunState();
    }

    // Writes the case's image and scans it as the drive window does.
    void Scan(const SearchedCase &c)
    {
        QByteArray bytes = c.image ? fixtureBytes(QString::fromLatin1(c.image)) : QByteArray(2 << 20, '\0');
        ASSERT_GT(bytes.size(), 4096);
        if (c.mftOnly) {
            const auto *boot = reinterpret_cast<const uchar *>(bytes.constData());
            const quint64 clusterBytes = quint64(qFromLittleEndian<quint16>(boot + 11)) * boot[13];
            for (int field : {0x30, 0x38}) {
                const quint64 at = qFromLittleEndian<quint64>(boot + field) * clusterBytes;
                ASSERT_LT(at + 1024, quint64(bytes.size()));
                bytes.replace(qsizetype(at), 1024, QByteArray(1024, '\0'));
            }
        } else if (c.image) {
            bytes.replace(0, 512, QByteArray(512, '\0'));
            bytes.replace(bytes.size() - 512, 512, QByteArray(512, '\0'));
        }
        volume = WrittenImageVolume(dir.filePath(QStringLiteral("volume-%1.img").arg(++images)), bytes,
                                    MediaKindCode::ImageRemovableDisk);
        ASSERT_TRUE(volume);
        volume->FsClass = c.fileSystem;
        wentBack = false;
        window = StartWholeScan(volume);
        QObject::connect(window.get(), &ScanResults::OnGoBack, window.get(), [this] { wentBack = true; });
    }

    QTemporaryDir dir;
    int images = 0;
    VolumeRef volume;
    std::unique_ptr<ScanResults> window;
    bool wentBack = false;
};

} // namespace

TEST_F(VolumeSearched, TheWindowSaysTheSectorsWereSearchedAndOffersNoSecondSearch)
{
    const SearchedCase cases[] = {
        // Both boot sectors of the FAT32 card gone (the fixture's own damage).
        {"FAT with its photos", FsClassCode::Fat, "fat32_noboot.img", false, kNoBoot, true},
        {"NTFS without boot sectors", FsClassCode::Ntfs, "ntfs.img", false,
         "Neither its boot sector nor the copy at its end can be read.", true},
        {"NTFS without its MFT", FsClassCode::Ntfs, "ntfs.img", true, "Its master file table cannot be read.", true},
        {"exFAT of zeros", FsClassCode::ExFat, nullptr, false,
         "Its boot region is damaged, and the volume keeps no backup of it.", false},
        {"NTFS of zeros", FsClassCode::Ntfs, nullptr, false,
         "Neither its boot sector nor the copy at its end can be read.", false},
    };
    for (const SearchedCase &c : cases) {
        SCOPED_TRACE(c.what);
        GlobalApp &app = GlobalApp::Instance();
        ModalResponder responder(QMessageBox::Ok);
        Scan(c);
        ASSERT_TRUE(WaitFor([&] { return !app.WorkerBusy && !responder.Texts.isEmpty(); }));
        WaitFor([] { return false; }, 300); // a second box would come now
        QApplication::processEvents();
        const QString expected = kTitle + QString::fromLatin1(c.text) + (c.found ? kSearchedFound : kSearchedNone);
        ASSERT_FALSE(responder.Texts.isEmpty());
        EXPECT_EQ(responder.Texts.first(), expected);
        // One box, also when files were found: no "Scan Completed" after it.
        EXPECT_EQ(responder.Texts.size(), 1) << qPrintable(responder.Texts.join(QLatin1Char('\n')));
        EXPECT_EQ(wentBack, !c.found);
        EXPECT_EQ(app.FoundFileCount.load() > 0, c.found);
        window.reset();
        ASSERT_TRUE(FreshRun());
    }
}

// A device that went away under the program (a card pulled, a loop device
// detached: the node stays, its size is 0): the scan could read nothing, and
// the window says that the device cannot be read, never that its sectors
// were searched or that nothing was found on them.
TEST_F(VolumeSearched, ADeviceThatReadsNothingIsSaidToBeUnreadable)
{
    const QString expected = QStringLiteral("This device cannot be read.|Nothing could be read from it: it may have "
                                            "been removed or detached. Please check that the disk or card is "
                                            "connected, then scan it again.");
    const struct
    {
        const char *what;
        FsClassCode fileSystem;
    } cases[] = {{"FAT", FsClassCode::Fat},
                 {"exFAT", FsClassCode::ExFat},
                 {"NTFS", FsClassCode::Ntfs},
                 {"a raw scan", FsClassCode::HfsPlusOrNone}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        GlobalApp &app = GlobalApp::Instance();
        ModalResponder responder(QMessageBox::Ok);
        const QString path = dir.filePath(QStringLiteral("gone-%1.img").arg(++images));
        volume = WrittenImageVolume(path, fixtureBytes(QStringLiteral("fat32_noboot.img")),
                                    MediaKindCode::ImageRemovableDisk);
        ASSERT_TRUE(volume);
        volume->FsClass = c.fileSystem;
        if (c.fileSystem == FsClassCode::HfsPlusOrNone)
            volume->ParentNumber = 0;
        // Listed at its size, then gone to nothing before the scan reads it.
        ASSERT_TRUE(QFile::resize(path, 0));
        wentBack = false;
        window = StartWholeScan(volume);
        QObject::connect(window.get(), &ScanResults::OnGoBack, window.get(), [this] { wentBack = true; });
        ASSERT_TRUE(WaitFor([&] { return !app.WorkerBusy && wentBack; }))
            << qPrintable(responder.Texts.join(QLatin1Char('\n')));
        QApplication::processEvents();
        EXPECT_EQ(responder.Texts, QStringList{expected});
        window.reset();
        ASSERT_TRUE(FreshRun());
    }
}
