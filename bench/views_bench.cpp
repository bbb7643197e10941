// Fills the results views with 100,000 synthetic finds offscreen and prints
// how long each fill and each check change takes.
//
//   views_bench [FILES]       (default 100000)

#include "results/model/EntryIds.h"
#include "results/model/ResultStore.h"
#include "results/model/TREEITEM.h"
#include "results/views/MyLeftTreeWidget.h"
#include "results/views/MyListWidget.h"
#include "results/views/MyRightTreeWidget.h"
#include "results/views/ResultsViews.h"
#include "results/views/PictureFlow.h"
#include "scan/ScanCounters.h"

#include <QApplication>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSlider>
#include <QTreeWidgetItemIterator>

#include <atomic>
#include <cstdio>
#include <ctime>
#include <sys/resource.h>
#include <unistd.h>
#include <functional>
#include <memory>

namespace {

// Files, folders and the file type are keyed by id in the same hashes, so the ranges must stay
// apart: 1 for the root, 10 and 11 for its two folders, 1000 to 1999 for the sub-folders, and
// files from 100000000 up.
constexpr qint64 RootId = 1;
constexpr qint64 BigFolder = 10;
constexpr qint64 TreeFolderBase = 1000;
constexpr qint64 JpegType = 2147481012;

// The result model the views show and the busy flags they honour: the
// bench's own, as the results window hands its session's and the program's.
struct BenchModel
{
    ResultStore Store;
    ScanCounters Counters;
    std::atomic<bool> WorkerBusy{false};
    std::atomic<bool> ResultsViewFilling{false};
    std::atomic<bool> PreviewRunning{false};
};

BenchModel &Model()
{
    // Built on the first call and destroyed after main returns, so it outlives the window and the
    // views that main keeps on its stack.
    static BenchModel model;
    return model;
}

ResultStore &Store()
{
    return Model().Store;
}

TREEITEM *File(const tagNTDIR &record, const QString &name)
{
    QString holderName = name;
    auto *holder = new TREEITEM(&record, holderName);
    // One holder pointer goes into both ChildrenHash and ItemHash, so a change made through either
    // index is seen through the other.
    Store().ChildrenHash.insert(record.ParentId, holder);
    Store().ParentHash.insert(record.Id, record.ParentId);
    Store().ItemHash.insert(record.Id, holder);
    return holder;
}

QTreeWidgetItem *FolderItem(qint64 id, qint64 parent, const QString &name)
{
    // The item has no parent yet; the caller must add it to a tree or to another item, which then
    // owns it.
    auto *item = new QTreeWidgetItem;
    item->setText(0, name);
    // Qt draws a check box only once a check state has been set, so even an unchecked folder needs
    // this call.
    item->setCheckState(0, Qt::Unchecked);
    // LeftItem finds folders by parsing this column back to a number, so it must stay plain
    // decimal text.
    item->setText(1, QString::number(id));
    item->setText(2, QString::number(parent));
    item->setText(5, QStringLiteral("0"));
    return item;
}

void AddFolder(QTreeWidgetItem *parentItem, qint64 id, qint64 parent, const QString &name)
{
    tagNTDIR r;
    r.Id = id;
    r.ParentId = parent;
    r.Flags = 0x10;
    r.CheckState1 = 3;
    File(r, name);
    // BuildModel files the root through File directly, so the count covers BIG, TREE and the 1000
    // sub-folders, 1002 in all.
    ++Model().Counters.FoundFolderCount;
    parentItem->addChild(FolderItem(id, parent, name));
}

void AddJpeg(qint64 id, qint64 parent, bool deleted)
{
    const QString name = QStringLiteral("IMG_%1.JPG").arg(id, 6, 10, QLatin1Char('0'));
    tagNTDIR r;
    r.Id = id;
    r.ParentId = parent;
    r.Flags = 0x20;
    // Sizes vary by id without random numbers, so runs are repeatable: id 100000000 gives 1000
    // bytes, the next one 1001.
    r.Size = 1000 + quint64(id % 5000000);
    r.Deleted = deleted;
    // Packed as a DOS date, with the year counted from 1980: 30, 3 and a day make March 2010. The
    // day is 1 + id % 28, which stays within 1 to 28; id 100000000 leaves 16 and so gives the
    // 17th.
    r.ModifiedDate = (30u << 9) | (3u << 5) | quint32(1 + id % 28);
    // The DOS time packing holds hours from bit 11 and minutes from bit 5, so this is 14:07:00.
    r.ModifiedTime = (14u << 11) | (7u << 5);
    r.CheckState1 = 3;
    r.ListKind = 3;
    r.ListId = id;
    r.TypeId = JpegType;
    r.CheckState2 = 3;
    // Filed as the result model files a find: the holder first, so the
    // indexes read the parents and the name from it.
    QString holderName = name;
    auto *holder = new TREEITEM(&r, holderName);
    Store().ItemHash.insert(id, holder);
    Store().ParentHash.insert(id, JpegType);
    Store().TypeEntryHash.insert(JpegType, holder);
    Store().ChildrenHash.insert(JpegType, holder);
    // The same holder is filed a second time, now under its folder, so the file is reachable both
    // by type and by folder.
    Store().ChildrenHash.insert(parent, holder);
    // Inserted after the type id for the same key, so a single-value lookup of the file's parent
    // gives the folder, not the type.
    Store().ParentHash.insert(id, parent);
    Store().FileNameHash.insert(id, holder->Record->Name);
    Model().Counters.FoundBytes += r.Size;
    ++Model().Counters.FoundFileCount;
}

// A FAT-like result: BIG holds `files` JPEGs directly; TREE holds 1000
// folders sharing another files/10; every tenth file is deleted.
void BuildModel(QTreeWidget *left, int files)
{
    tagNTDIR root;
    root.Id = RootId;
    root.Flags = 0x10;
    root.CheckState1 = 3;
    File(root, QStringLiteral("CARD"));
    // The whole folder tree is built on an item that belongs to no widget yet, so the left tree
    // takes it in one insertion at the end and not 1002 separate ones.
    QTreeWidgetItem *rootItem = FolderItem(RootId, 0, QStringLiteral("CARD"));
    AddFolder(rootItem, BigFolder, RootId, QStringLiteral("BIG"));
    AddFolder(rootItem, BigFolder + 1, RootId, QStringLiteral("TREE"));
    // Index 1 is TREE only because BIG was added before it; keep the two AddFolder calls in this
    // order.
    QTreeWidgetItem *tree = rootItem->child(1);
    for (int f = 0; f < 1000; ++f)
        AddFolder(tree, TreeFolderBase + f, BigFolder + 1, QStringLiteral("F%1").arg(f));
    for (int i = 0; i < files; ++i)
        AddJpeg(100000000 + i, BigFolder, i % 10 == 0);
    // With 100000 files this adds 10000 more, ten to each sub-folder. Since 1000 is a multiple of
    // 10, the deleted ones all fall in F0, F10, F20 and so on. With 1000 files only 100 are added,
    // so F0 to F99 get one each and the rest stay empty.
    for (int i = files; i < files + files / 10; ++i)
        AddJpeg(100000000 + i, TreeFolderBase + (i % 1000), i % 10 == 0);
    Store().GroupTypeHash.insert(EntryIds::PhotoListGroup, JpegType);
    Store().GroupHash.insert(EntryIds::PhotoListGroup, EntryIds::PhotoListGroup);
    Store().TypeIdList.append(quint32(JpegType));
    Store().FileSystemEntriesFirst = true;
    left->addTopLevelItem(rootItem);
    // Expanding works only on an item that is already in a tree widget, so this must follow
    // addTopLevelItem.
    rootItem->setExpanded(true);
}

QTreeWidgetItem *LeftItem(QTreeWidget *left, qint64 id)
{
    // Walks the items depth first, collapsed branches included, so the cost grows with the tree.
    // It is called outside the timed steps. The result is null when no item carries the id.
    for (QTreeWidgetItemIterator it(left); *it; ++it)
        if ((*it)->text(1).toLongLong() == id)
            return *it;
    return nullptr;
}

// The GUI thread's processor time: on a busy machine the wall clock says
// more about the other processes than about the views.
double ThreadCpuSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

// Summed by MeasureView alone; building the model goes through plain Measure and stays out of this
// total.
double g_cpuSeconds = 0;

// Resident memory now, from /proc/self/statm (0 where there is none).
long ResidentMegabytes()
{
    long pages = 0, resident = 0;
    if (FILE *f = std::fopen("/proc/self/statm", "r")) {
        // statm counts in pages, total size first and resident size second; a short read is
        // reported as 0.
        if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2)
            resident = 0;
        std::fclose(f);
    }
    // Pages become kilobytes, then megabytes: 25600 pages of 4096 bytes are 25600 * 4 / 1024 = 100
    // MB.
    return resident * (sysconf(_SC_PAGESIZE) / 1024) / 1024;
}

long PeakMegabytes()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    // Linux gives ru_maxrss in kilobytes. It is the highest value of the whole run, model building
    // included, and does not fall when memory is freed.
    return usage.ru_maxrss / 1024;
}

double Measure(const char *what, int count, const std::function<void()> &work)
{
    QElapsedTimer clock;
    clock.start();
    const double cpuStart = ThreadCpuSeconds();
    // Only what runs inside this call is timed. Work that is posted to the event loop is missed
    // unless the callback processes events itself.
    work();
    const double seconds = double(clock.nsecsElapsed()) / 1e9;
    // Both clocks are read before printing, so neither figure on the line includes the output or
    // the memory lookup.
    const double cpu = ThreadCpuSeconds() - cpuStart;
    std::printf("%-44s %7d items %8.3f s (%.3f s CPU) %5ld MB\n", what, count, seconds, cpu, ResidentMegabytes());
    std::fflush(stdout);
    return seconds;
}

// A measured step of view work: its processor time counts too.
double MeasureView(const char *what, int count, const std::function<void()> &work)
{
    const double cpuStart = ThreadCpuSeconds();
    const double seconds = Measure(what, count, work);
    // This span also covers Measure's own printing, so the final CPU total can be slightly above
    // the sum of the printed figures.
    g_cpuSeconds += ThreadCpuSeconds() - cpuStart;
    return seconds;
}

} // namespace

int main(int argc, char **argv)
{
    // Must come before QApplication is constructed, because that is when Qt picks its platform
    // plugin.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // Read after QApplication has removed the arguments it recognises. Text that is not a number
    // parses as 0 and, like any value below 1000, becomes 1000.
    const int files = argc > 1 ? qMax(1000, QByteArray(argv[1]).toInt()) : 100000;

    QWidget window;
    window.resize(1200, 800);
    auto *row = new QHBoxLayout(&window);
    ResultsPane pane;
    pane.LeftTree = new MyLeftTreeWidget;
    pane.LeftTree->setColumnCount(9);
    pane.DetailsTree = new MyRightTreeWidget;
    pane.DetailsTree->setColumnCount(13);
    pane.ListView = new MyListWidget;
    pane.BuildProgressBar = new QProgressBar(&window);
    pane.MarkedStatusLabel = new QLabel(&window);
    pane.FoundTotalsLabel = new QLabel(&window);
    pane.PreviewPicture = new QLabel(&window);
    pane.ZoomSlider = new QSlider(&window);
    auto *strip = new PictureFlow(&window);
    pane.CoverFlow = strip;
    pane.CoverFlowWidget = strip;
    pane.HiddenNormalTree = new QTreeWidget(&window);
    pane.HiddenFileListTree = new QTreeWidget(&window);
    pane.HiddenFilteredTree = new QTreeWidget(&window);
    for (QTreeWidget *t : {pane.HiddenNormalTree, pane.HiddenFileListTree, pane.HiddenFilteredTree})
        t->hide();
    // The two trees and the list were created without a parent; adding them to the layout makes
    // the window their owner.
    row->addWidget(pane.LeftTree);
    row->addWidget(pane.DetailsTree, 1);
    row->addWidget(pane.ListView, 1);
    pane.ListView->hide();
    strip->hide();

    BenchModel &model = Model();
    // Declared after the window and the pane, so it is destroyed first, while the widgets it works
    // on still exist.
    ResultsViews views(pane, model.Store, model.Counters,
                       {model.WorkerBusy, model.ResultsViewFilling, model.PreviewRunning});
    views.ResetForNewScan();
    auto volume = std::make_shared<VOLUMEINFO>();
    volume->FsClass = FsClassCode::Fat;
    volume->DisplayName = QStringLiteral("CARD");
    views.SetVolume(volume);
    window.show();
    // Lets the first show and layout finish here, so their cost does not land in a measured step.
    QCoreApplication::processEvents();

    Measure("build model (not a view)", files + files / 10, [&] { BuildModel(pane.LeftTree, files); });
    views.Modes().SaveNormalTree();
    // Looked up once the model is built and reused up to the cover flow step; no step from
    // OnFileList on uses these two pointers.
    QTreeWidgetItem *big = LeftItem(pane.LeftTree, BigFolder);
    QTreeWidgetItem *tree = LeftItem(pane.LeftTree, BigFolder + 1);
    const int bigCount = files;
    const int treeCount = files / 10;

    double views_s = 0;
    views_s += MeasureView("details view of one folder", bigCount, [&] { views.ShowRightTreeWidgetItem(big); });
    views_s += MeasureView("details view again (clear and refill)", bigCount, [&] { views.ShowRightTreeWidgetItem(big); });
    views_s += MeasureView("check the folder in the left tree", bigCount, [&] {
        // No signal is connected here, so each check step sets the box and then calls the handler
        // itself, in that order.
        big->setCheckState(0, Qt::Checked);
        views.OnRightTreeWidgetItemShow(big, 0);
    });
    views_s += MeasureView("uncheck one file row", 1, [&] {
        // Depends on the earlier steps having filled the details tree, as topLevelItem(0) is null
        // for an empty one.
        QTreeWidgetItem *rowItem = pane.DetailsTree->topLevelItem(0);
        rowItem->setCheckState(0, Qt::Unchecked);
        views.CheckedRightTreeWidgetItem(rowItem, 0);
    });
    views_s += MeasureView("check 1000 sub-folders at once", treeCount, [&] {
        tree->setCheckState(0, Qt::Checked);
        views.OnRightTreeWidgetItemShow(tree, 0);
    });
    views_s += MeasureView("uncheck everything from the root", files + treeCount, [&] {
        QTreeWidgetItem *root = pane.LeftTree->topLevelItem(0);
        root->setCheckState(0, Qt::Unchecked);
        views.OnRightTreeWidgetItemShow(root, 0);
    });
    // The bench switches views by hand: it sets the state flags and swaps the visible widgets
    // before it measures the next fill.
    views.Context().State.DetailsViewActive = false;
    views.Context().State.ThumbViewActive = true;
    pane.DetailsTree->hide();
    pane.ListView->show();
    views_s += MeasureView("thumbnail view of one folder", bigCount, [&] { views.ShowRightThumbAndListWidgetItem(big); });
    views.Context().State.ThumbViewActive = false;
    views.Context().State.CoverFlowViewActive = true;
    // Leaving the list views empties the list, as the window's view switch does.
    views_s += MeasureView("leave the thumbnail view (list emptied)", bigCount, [&] { pane.ListView->clear(); });
    pane.ListView->hide();
    pane.DetailsTree->show();
    views_s += MeasureView("cover flow of one folder", bigCount, [&] { views.Details().ShowFolderInCoverFlow(big); });
    views.Context().State.CoverFlowViewActive = false;
    views.Context().State.DetailsViewActive = true;
    views_s += MeasureView("file list mode (build tree, show root)", files + treeCount, [&] { views.OnFileList(); });
    views_s += MeasureView("details view of one file type", files + treeCount, [&] { views.Details().ShowTypeFilesInDetails(JpegType); });
    views_s += MeasureView("back to the folder tree", 1, [&] { views.OnNormalList(); });
    // The item count is a tenth of all files, 11000 by default, which is also how many were marked
    // deleted.
    views_s += MeasureView("filtered list (whole pipeline)", (files + treeCount) / 10, [&] {
        views.OnFilteredList();
        // Processing events inside the step counts queued work in its time; events still pending
        // from earlier steps can be counted here too.
        QCoreApplication::processEvents();
    });
    std::printf("views: %d finds in one folder, %.3f s in all view work (%.3f s CPU), peak memory %ld MB\n",
                files, views_s, g_cpuSeconds, PeakMegabytes());
    return 0;
}
