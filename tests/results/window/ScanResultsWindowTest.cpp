#include "results/views/ResultsViews.h"
#include "results/window/GlobalApp.h"
#include "results/window/ScanResults.h"

#include "results/window/ViewClasses.h"

#include <QHeaderView>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QSettings>
#include <QStringList>
#include <QTreeWidget>
#include <gtest/gtest.h>

#include <memory>

TEST(ScanResultsWindow, FreshWindowHasItsWidgetsAndLockedToolbar)
{
    ScanResults window;
    ASSERT_NE(window.LeftTree, nullptr);
    ASSERT_NE(window.DetailsTree, nullptr);
    ASSERT_NE(window.ListView, nullptr);
    // The details show a find's name, kind, size and dates; the ids the views
    // keep in their rows stay out of sight. The folder tree shows names only.
    QStringList shown;
    for (int c = 0; c < window.DetailsTree->columnCount(); ++c)
        if (!window.DetailsTree->isColumnHidden(c))
            shown << window.DetailsTree->headerItem()->text(c).trimmed();
    EXPECT_EQ(shown, QStringList({"File Name", "Kind", "Size", "Creation Date", "Modification Date"}));
    EXPECT_TRUE(window.LeftTree->isHeaderHidden());
    for (int c = 1; c < window.LeftTree->columnCount(); ++c)
        EXPECT_TRUE(window.LeftTree->isColumnHidden(c)) << c;
    EXPECT_FALSE(window.RecoverButton->isEnabled());
    EXPECT_FALSE(window.RecoverToolButton->isEnabled());
    EXPECT_FALSE(window.BackButton->isEnabled());
    EXPECT_FALSE(window.PreferencesButton->isEnabled());
    EXPECT_TRUE(window.HelpButton->isEnabled());
    for (QPushButton *b : {window.ThumbViewButton, window.ColumnViewButton, window.DetailsViewButton,
                           window.CoverFlowViewButton}) {
        EXPECT_FALSE(b->isEnabled());
        EXPECT_FALSE(b->isChecked());
    }
    EXPECT_EQ(window.CancelScanButton->text(), QStringLiteral("Cancel Scan"));
    EXPECT_EQ(window.minimumSize(), QSize(850, 600));
}

// The list's sort arrow points up for names in ascending order and down
// for a descending one (a descending list showed an up arrow).
TEST(ScanResultsWindow, TheSortArrowPointsTheWayTheOrderGoes)
{
    ScanResults window;
    window.resize(850, 600);
    window.show();
    QHeaderView *header = window.DetailsTree->header();
    header->setSortIndicatorShown(true);
    for (const Qt::SortOrder order : {Qt::AscendingOrder, Qt::DescendingOrder}) {
        SCOPED_TRACE(order == Qt::AscendingOrder ? "ascending" : "descending");
        header->setSortIndicator(0, order);
        const QRect section(header->sectionViewportPosition(0), 0, header->sectionSize(0), header->height());
        const QImage shot = header->grab(section).toImage();
        // The arrow: the dark pixels at the section's right end, past its
        // title; its rows from top to bottom, and how wide each is.
        QList<int> widths;
        for (int y = 0; y < shot.height(); ++y) {
            int width = 0;
            for (int x = shot.width() * 2 / 3; x < shot.width() - 2; ++x)
                width += qGray(shot.pixel(x, y)) < 150 ? 1 : 0;
            if (width > 0)
                widths << width;
        }
        ASSERT_GE(widths.size(), 2) << "no arrow drawn";
        if (order == Qt::AscendingOrder)
            EXPECT_LT(widths.first(), widths.last()) << "points up: narrow at the top";
        else
            EXPECT_GT(widths.first(), widths.last()) << "points down: wide at the top";
    }
}

TEST(ScanResultsWindow, EscapeIsIgnored)
{
    ScanResults window;
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QCoreApplication::sendEvent(&window, &escape);
    EXPECT_FALSE(escape.isAccepted());
    QKeyEvent other(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier);
    QCoreApplication::sendEvent(&window, &other);
    EXPECT_TRUE(other.isAccepted());
}

TEST(ScanResultsWindow, ViewButtonsFitInsideTheirToolbarGroup)
{
    ScanResults window;
    window.show();
    QCoreApplication::processEvents();
    for (QPushButton *b : {window.ThumbViewButton, window.DetailsViewButton, window.ColumnViewButton,
                           window.CoverFlowViewButton}) {
        ASSERT_NE(b->parentWidget(), nullptr);
        EXPECT_TRUE(b->parentWidget()->rect().contains(b->geometry())) << b->toolTip().toStdString();
    }
}

TEST(ScanResultsWindow, SavedScansAreKeptInARingOfTen)
{
    QSettings settings(QStringLiteral("Vantrel"), QStringLiteral("VantrelPelorixPhotoRecoveryInfo"));
    settings.remove(QStringLiteral("SaveScanInformation"));
    settings.remove(QStringLiteral("SaveScanInformationCount"));
    settings.sync();
    for (int i = 0; i < 12; ++i)
        ScanResults::AddSavedScanToSettings(QStringLiteral("/scans/%1").arg(i));
    QStringList paths;
    const int size = settings.beginReadArray(QStringLiteral("SaveScanInformation"));
    for (int i = 0; i < size; ++i) {
        settings.setArrayIndex(i);
        paths << settings.value(QStringLiteral("SaveScanInformation")).toString();
    }
    settings.endArray();
    // The eleventh and twelfth overwrite the oldest two; the count goes on.
    ASSERT_EQ(paths.size(), 10);
    EXPECT_EQ(paths[0], QStringLiteral("/scans/10"));
    EXPECT_EQ(paths[1], QStringLiteral("/scans/11"));
    EXPECT_EQ(paths[2], QStringLiteral("/scans/2"));
    EXPECT_EQ(paths[9], QStringLiteral("/scans/9"));
    EXPECT_EQ(settings.value(QStringLiteral("SaveScanInformationCount")).toInt(), 12);
    settings.remove(QStringLiteral("SaveScanInformation"));
    settings.remove(QStringLiteral("SaveScanInformationCount"));
}

// The drive window's road to a scan: a fresh window is reset (its views take
// the volume the scan session holds, the one scanned before) and then given
// the volume to scan, which the session takes in place of the old one. The
// views show the new volume's results; the old one, held by nothing else,
// goes, and nothing of the window reads it after.
TEST(ScanResultsWindow, TheViewsTakeTheVolumeGivenAndReadNoneDropped)
{
    GlobalApp &app = GlobalApp::Instance();
    app.ResetRunState();
    bool freed = false;
    VolumeRef before(new VOLUMEINFO, [&freed](VOLUMEINFO *v) {
        freed = true;
        delete v;
    });
    before->FsClass = FsClassCode::Ntfs;
    app.Session().SetVolume(before);
    before.reset();
    {
        ScanResults window;
        window.ResetScanView();
        auto next = std::make_shared<VOLUMEINFO>();
        next->FsClass = FsClassCode::Fat;
        window.SetScanVolume(next);
        EXPECT_TRUE(freed);
        EXPECT_EQ(window.Views->Context().FsClass(), FsClassCode::Fat);
    }
    app.ResetRunState();
}
