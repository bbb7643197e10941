/*
 * Drives a filled pane through its views and list modes and saves a picture of the window after
 * each stage. Every test makes its own TestPane, fills it, shows it and then uses the same
 * handlers as the clicks do, so the order of the calls decides what a picture contains. Apart from
 * the rendering and saving, little is checked: the look itself is left to whoever opens the
 * pictures.
 */
#include "ViewsFixture.h"

#include "scan/GlobalApp.h"
#include "results/views/MyLeftTreeWidget.h"
#include "results/views/MyRightTreeWidget.h"
#include "results/views/ResultsViews.h"

#include <QCoreApplication>
#include <QDir>
#include <QHeaderView>
#include <QPixmap>
#include <QTemporaryDir>
#include <QTreeWidgetItemIterator>
#include <gtest/gtest.h>

// Renders the views in a window offscreen. With PHOTO_SCREENSHOT_DIR set the
// pictures are kept there (docs/screenshots/results_views_*.png); otherwise
// they go to a temporary folder and only their rendering is checked.

namespace {

class Screenshots : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const QByteArray dir = qgetenv("PHOTO_SCREENSHOT_DIR");
        m_dir = dir.isEmpty() ? m_temp.path() : QString::fromLocal8Bit(dir);
        QDir().mkpath(m_dir);
    }
    // Pending layout and paint events are handled first, or the picture could show the state
    // before the last switch. A failed ASSERT leaves this helper only, and the calling test goes
    // on to its next picture.
    void Save(QWidget &window, const char *name)
    {
        QCoreApplication::processEvents();
        const QPixmap shot = window.grab();
        ASSERT_FALSE(shot.isNull());
        const QString path = QDir(m_dir).filePath(QStringLiteral("results_views_%1.png").arg(QLatin1String(name)));
        EXPECT_TRUE(shot.save(path)) << path.toStdString();
    }
    // Sets the box before calling the handler, as a real click does, so the handler finds the new
    // state and applies it. The folder also becomes the one on show.
    static void Check(TestPane &pane, qint64 id, Qt::CheckState state)
    {
        QTreeWidgetItem *item = pane.Left(id);
        item->setCheckState(0, state);
        pane.Views->OnRightTreeWidgetItemShow(item, 0);
    }

    QTemporaryDir m_temp;
    QString m_dir;
};

void Prepare(TestPane &pane)
{
    pane.BuildFatResult();
    pane.setWindowTitle(QStringLiteral("Results"));
    pane.show();
    pane.Views->ShowRootChild();
    pane.Pane.DetailsTree->header()->resizeSection(0, 260);
    pane.Pane.DetailsTree->header()->resizeSection(4, 90);
    pane.Pane.DetailsTree->header()->resizeSection(7, 170);
}

TEST_F(Screenshots, FolderTreeViews)
{
    TestPane pane;
    Prepare(pane);
    Check(pane, FatIds::Canon, Qt::Checked);
    // DCIM is shown after its subfolder was checked, so the picture has a marked row, 100CANON,
    // among unmarked files.
    pane.Views->OnRightTreeWidgetItemShow(pane.Left(FatIds::Dcim), 0);
    Save(pane, "details");
    pane.Views->OnThumbViewClicked();
    Save(pane, "thumbnails");
    pane.Views->OnColumnViewClicked();
    Save(pane, "column");
    pane.Views->OnCoverFlowViewClicked();
    Save(pane, "coverflow");
}

TEST_F(Screenshots, ListModes)
{
    TestPane pane;
    Prepare(pane);
    pane.Views->OnFileList();
    for (QTreeWidgetItemIterator it(pane.Pane.LeftTree); *it; ++it)
        (*it)->setExpanded(true);
    QTreeWidgetItem *jpeg = nullptr;
    // Searches after the switch to the file list, where types appear as left items. The number is
    // the fixture's JPEG type id, so it has to change together with the table in the fixture.
    for (QTreeWidgetItemIterator it(pane.Pane.LeftTree); *it; ++it)
        if ((*it)->text(1) == QLatin1String("2147481012"))
            jpeg = *it;
    ASSERT_NE(jpeg, nullptr);
    pane.Views->OnRightTreeWidgetItemShow(jpeg, 0);
    Save(pane, "filelist");
    pane.Views->OnFilteredList();
    QCoreApplication::processEvents();
    // Expanded again because the items opened above belonged to the file list, and the left tree
    // has since been switched to the filtered one.
    for (QTreeWidgetItemIterator it(pane.Pane.LeftTree); *it; ++it)
        (*it)->setExpanded(true);
    Save(pane, "filtered");
}

TEST_F(Screenshots, SignatureScan)
{
    TestPane pane;
    pane.BuildSignatureResult();
    pane.show();
    pane.Views->ShowRootChild();
    pane.Pane.DetailsTree->header()->resizeSection(0, 260);
    Save(pane, "signature");
}

} // namespace
