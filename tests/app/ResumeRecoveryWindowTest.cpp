// The resume window: it is the start window's Resume Recovery window, lists
// the saved scans of the settings that still exist, shows a chosen scan's
// details, refuses a damaged one, and switches the file groups.

#include "app/ResumeRecoveryWindow.h"
#include "app/ResumeDetailsText.h"

#include "formats/USERHEADER.h"
#include "recover/ScanInfoWriter.h"
#include "results/model/ResultStore.h"
#include "results/model/TREEITEM.h"
#include "scan/GlobalApp.h"
#include "widgets/TaskWindow.h"
#include "widgets/WindowRegistry.h"

#include <QCheckBox>
#include <QFile>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QVariant>
#include <QTextEdit>
#include <QTreeWidget>
#include <gtest/gtest.h>

namespace {

class ResumeWindow : public ::testing::Test
{
protected:
    QTemporaryDir dir;
    QSettings settings{QStringLiteral("Vantrel"), QStringLiteral("VantrelPelorixPhotoRecoveryInfo")};
    QStringList kept;
    QVariant keptImages;

    void SetUp() override
    {
        kept = ScanInfoWriter::SavedScansFromSettings();
        settings.remove(QStringLiteral("SaveScanInformation"));
        keptImages = settings.value(QStringLiteral("Imaging/size"));
        settings.beginGroup(QStringLiteral("Imaging"));
        const bool noImages = settings.childKeys().isEmpty() && settings.childGroups().isEmpty();
        settings.endGroup();
        if (!noImages)
            GTEST_SKIP() << "the settings list disk images; the lists would start with them";
    }
    void TearDown() override
    {
        settings.remove(QStringLiteral("SaveScanInformation"));
        for (const QString &p : kept)
            ScanInfoWriter::AddSavedScanToSettings(p);
    }

    QString Scan(const char *name, const QString &source)
    {
        const QString path = dir.filePath(QString::fromLatin1(name));
        VOLUMEINFO v;
        v.FsClass = FsClassCode::HfsPlusOrNone;
        v.SetDisplayName(source);
        ResultStore store;
        tagNTDIR r;
        r.Id = 2;
        r.Flags = EntryFlags::Folder;
        QString n = QStringLiteral("root");
        auto *item = new TREEITEM(&r, n);
        store.ItemHash.insert(r.Id, item);
        store.EntryIdList << r.Id;
        EXPECT_TRUE(ScanInfoWriter::Write(path, &v, ScanReaderState(), store).Ok);
        return path;
    }
};

} // namespace

TEST_F(ResumeWindow, IsTheResumeRecoveryWindowOfTheStartWindow)
{
    ASSERT_TRUE(WindowRegistry::Has(WindowSlot::ResumeRecovery));
    std::unique_ptr<QWidget> w(WindowRegistry::Create(WindowSlot::ResumeRecovery, nullptr));
    EXPECT_NE(qobject_cast<ResumeRecoveryWindow *>(w.get()), nullptr);
}

TEST_F(ResumeWindow, ListsUsableScansAndContinuesWithTheChosenOne)
{
    const QString good = Scan("good", QStringLiteral("NIKON D750"));
    const QString cut = Scan("cut", QStringLiteral("Old Disk"));
    QFile(cut).resize(200);
    ScanInfoWriter::AddSavedScanToSettings(good);
    ScanInfoWriter::AddSavedScanToSettings(cut);
    ScanInfoWriter::AddSavedScanToSettings(dir.filePath(QStringLiteral("gone")));
    ResumeRecoveryWindow w;
    w.ResetPage();
    // Neither the missing nor the damaged file is offered.
    ASSERT_EQ(w.SavedScanTree->topLevelItemCount(), 1);
    EXPECT_FALSE(w.ContinueButton->isEnabled());

    QTreeWidgetItem *row = w.SavedScanTree->topLevelItem(0);
    row->setSelected(true);
    w.OnSaveScanClicked(row, 0);
    EXPECT_TRUE(w.ContinueButton->isEnabled());
    EXPECT_TRUE(w.InformationTextEdit->toPlainText().contains(QStringLiteral("NIKON D750")))
        << w.InformationTextEdit->toPlainText().toStdString();
    EXPECT_EQ(w.SelectedKind, int(ResumeRecoveryWindow::KindSavedScan));
    EXPECT_EQ(w.SelectedPath, good);
    EXPECT_FALSE(w.CheckScanInfoFile(cut));
    EXPECT_TRUE(w.CheckScanInfoFile(good));
}

// The details' labels are lined up for the language of the user interface.
TEST_F(ResumeWindow, DetailsLineUpForTheLanguageOfTheInterface)
{
    const QString good = Scan("good", QStringLiteral("NIKON D750"));
    ScanInfoWriter::AddSavedScanToSettings(good);
    using D = ResumeDetailsText;
    bool *flags = GlobalApp::Instance().LanguageFlags;
    for (const auto language : {D::Language::Other, D::Language::French}) {
        flags[1] = language == D::Language::French;
        ResumeRecoveryWindow w;
        w.ResetPage();
        ASSERT_EQ(w.SavedScanTree->topLevelItemCount(), 1);
        QTreeWidgetItem *row = w.SavedScanTree->topLevelItem(0);
        row->setSelected(true);
        w.OnSaveScanClicked(row, 0);
        const QString label = D::LabelText(D::Label::ScanDate);
        const QString text = w.InformationTextEdit->toPlainText();
        const qsizetype at = text.indexOf(label);
        ASSERT_GE(at, 0) << text.toStdString();
        const QString after = text.mid(at + label.size());
        const QString spacing = D::Spacing(D::Label::ScanDate, language);
        EXPECT_TRUE(after.startsWith(spacing)) << text.toStdString();
        EXPECT_FALSE(after.mid(spacing.size(), 1).trimmed().isEmpty()) << text.toStdString();
    }
    flags[1] = false;
}

TEST_F(ResumeWindow, FileGroupBoxesSwitchTheirHeaderRecords)
{
    GlobalApp &app = GlobalApp::Instance();
    app.HeaderList.clear();
    app.CheckedHeaderList.clear();
    for (auto [type, group] : {std::pair{1, HeaderGroup::Photo}, std::pair{2, HeaderGroup::Audio}}) {
        auto h = std::make_shared<USERHEADER>();
        h->TypeId = quint8(type);
        h->Group = group;
        h->Enabled = 1;
        app.HeaderList << h;
        app.CheckedHeaderList << std::make_shared<USERHEADER>(*h);
    }
    ResumeRecoveryWindow w;
    w.PhotoCheckBox->click();
    EXPECT_FALSE(w.PhotoCheckBox->isChecked());
    EXPECT_EQ(app.HeaderList[0]->Enabled, 0);
    EXPECT_EQ(app.CheckedHeaderList[0]->Enabled, 0);
    EXPECT_EQ(app.CheckedHeaderList[1]->Enabled, 1);
    w.PhotoCheckBox->click();
    EXPECT_EQ(app.CheckedHeaderList[0]->Enabled, 1);
    app.HeaderList.clear();
    app.CheckedHeaderList.clear();
}
