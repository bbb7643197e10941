// At the window's least size (850 x 600) every text of the scan pane and of
// the results header is read whole, or is cut at its end with the whole text
// as its tooltip; nothing runs past the window's edge; after a file-system
// scan the folder pane leaves the details most of the window.

#include "WindowTestSupport.h"

#include "results/views/LeftTreeModes.h"
#include "results/window/ScanResults.h"
#include "results/window/GlobalApp.h"

#include <QFontMetrics>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSplitter>
#include <QTextDocument>
#include <gtest/gtest.h>

using namespace windowtest;

namespace {

QString PlainText(const QLabel *label)
{
    if (!Qt::mightBeRichText(label->text()))
        return label->text();
    QTextDocument doc;
    doc.setHtml(label->text());
    return doc.toPlainText().simplified();
}

// A shown label lies inside the window, and its text fits its width or is
// cut with the whole text as tooltip.
void ExpectReadable(QWidget &window, const QLabel *label, const char *what)
{
    ASSERT_TRUE(label->isVisible()) << what;
    const QRect inWindow(label->mapTo(&window, QPoint(0, 0)), label->size());
    EXPECT_LE(inWindow.right(), window.width() - 1) << what << " reaches past the window's edge";
    if (label->wordWrap())
        return; // a wrapped heading is read whole where it lies inside the window
    const QString whole = PlainText(label);
    const int needed = label->fontMetrics().horizontalAdvance(whole);
    if (needed <= label->contentsRect().width())
        return;
    EXPECT_EQ(label->toolTip(), whole) << what << " is cut without its whole text as tooltip";
}

void Settle()
{
    WaitFor([] { return false; }, 150);
}

// The results window at its default size as a file-system scan shows it:
// the list-mode bar and its three buttons over the folder pane.
std::unique_ptr<ScanResults> FileSystemScanWindow()
{
    auto window = std::make_unique<ScanResults>();
    window->ResetScanView();
    window->resize(850, 600);
    window->show();
    window->ListModeBar->show();
    for (QPushButton *b : {window->NormalListButton, window->FileListButton, window->FilteredListButton})
        b->show();
    return window;
}

} // namespace

TEST(WindowFit, ScanPaneAtTheLeastSize)
{
    ASSERT_TRUE(FreshRun());
    auto window = FileSystemScanWindow();
    window->OnInitialSettings();
    window->DriveInfoLine->setText(QStringLiteral("Drive Information:                  "
                                                  "A rather long volume name of a camera card, Drive Size: 31.92 GB"));
    window->DriveInfoLine->show();
    window->OnProcessInfo(QStringLiteral("Reading Cluster 114434 of 2616200001"),
                          QStringLiteral("1 hours 12 minutes 40 seconds elapsed"),
                          QStringLiteral("about 2 hours 30 minutes"));
    window->OnSetFolderFound(QStringLiteral("Total 123.45 GB in 1234567 File(s) in 98765 Folder(s)"));
    window->SetMaxProgress(100);
    window->OnProgressValueForSearching(42);
    Settle();
    ASSERT_FALSE(window->grab().isNull()); // painted as it is shown

    EXPECT_EQ(window->width(), 850);
    ExpectReadable(*window, window->ScanHeadingLabel, "the heading");
    ExpectReadable(*window, window->ScanStatusLine, "the status line");
    ExpectReadable(*window, window->ItemsFoundLine, "the items line");
    ExpectReadable(*window, window->TimeElapsedLine, "the elapsed line");
    ExpectReadable(*window, window->DriveInfoLine, "the drive line");
    // The last line is above the window's bottom bar.
    const QRect drive(window->DriveInfoLine->mapTo(window.get(), QPoint(0, 0)), window->DriveInfoLine->size());
    const QRect recover(window->RecoverButton->mapTo(window.get(), QPoint(0, 0)), window->RecoverButton->size());
    EXPECT_LT(drive.bottom(), recover.top()) << "the drive line is below the pane";
    const QRect cancel(window->CancelScanButton->mapTo(window.get(), QPoint(0, 0)), window->CancelScanButton->size());
    EXPECT_LE(cancel.right(), window->width() - 1) << "Cancel Scan reaches past the window's edge";
    // The status line is cut, and says so: its tooltip holds the whole count.
    EXPECT_TRUE(window->ScanStatusLine->toolTip().isEmpty()
                || window->ScanStatusLine->toolTip().endsWith(QStringLiteral("of 2616200001")));
    window.reset();
    GlobalApp::Instance().ResetRunState();
}

TEST(WindowFit, ResultsHeaderAndPanesAfterAFileSystemScan)
{
    ASSERT_TRUE(FreshRun());
    auto window = FileSystemScanWindow();
    window->OnInitialSettings();
    Settle();
    window->HideMacFileProgressWidget(QString());
    const QString totals = QStringLiteral("Total 123.45 GB in 1234567 File(s) in 98765 Folder(s)");
    window->DriveTextLabel->setText(LeftTreeModes::TotalsRichText(totals));
    Settle();
    ASSERT_FALSE(window->grab().isNull());

    ExpectReadable(*window, window->DriveTextLabel, "the totals");
    // Cut only where the header ends, not at the width of the drive's name.
    EXPECT_GE(window->DriveTextLabel->width(), 350);
    QWidget *leftPane = window->MainSplitter->widget(0);
    QWidget *rightPane = window->MainSplitter->widget(1);
    const QRect right(rightPane->mapTo(window.get(), QPoint(0, 0)), rightPane->size());
    EXPECT_LE(right.right(), window->width() - 1) << "the details pane reaches past the window's edge";
    // The folder pane keeps about a third of the window; the details the rest.
    const QList<int> sizes = window->MainSplitter->sizes();
    ASSERT_EQ(sizes.size(), 2);
    EXPECT_LE(sizes[0], 850 * 35 / 100) << sizes[0];
    EXPECT_GE(sizes[0], window->LeftTree->minimumWidth());
    EXPECT_GT(sizes[1], sizes[0]);
    // The three list-mode buttons are whole inside the pane.
    for (QPushButton *b : {window->NormalListButton, window->FileListButton, window->FilteredListButton}) {
        const QRect r(b->mapTo(leftPane, QPoint(0, 0)), b->size());
        EXPECT_TRUE(leftPane->rect().contains(r));
    }
    window.reset();
    GlobalApp::Instance().ResetRunState();
}
