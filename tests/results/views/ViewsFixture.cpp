/*
 * Builds scan results by hand and puts a pane of real widgets around them, so the view tests need
 * no scan. ModelBuilder turns ids and names into records, files them in the store through File(),
 * and gives folders an item in the left tree, while files go into the store alone. TestPane
 * creates the widgets, binds its builder to the left tree and makes the views last. Ids tie the
 * sides together: one number is the key in the store, column 1 of a left item and column 2 of a
 * details row. Parents must be added before their children.
 */
#include "ViewsFixture.h"

#include "results/model/TREEITEM.h"
#include "results/views/MyLeftTreeWidget.h"
#include "results/views/MyListWidget.h"
#include "results/views/MyRightTreeWidget.h"
#include "results/views/ResultsViews.h"
#include "results/views/PictureFlow.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSlider>
#include <QSplitter>
#include <QTreeWidgetItemIterator>
#include <QVBoxLayout>

namespace {

struct TypeRow
{
    const char *Extension;
    qint64 Type;
    qint64 Group;
    const char *Name;
};

// Extensions are in upper case because Extension() returns upper case and the comparison is exact.
// JPG and JPEG share one type id, so both spellings end up in the same type folder.
const TypeRow kTypes[] = {
    {"JPG", 2147481012, EntryIds::PhotoListGroup, "JPEG"},  {"JPEG", 2147481012, EntryIds::PhotoListGroup, "JPEG"},
    {"PNG", 2147481016, EntryIds::PhotoListGroup, "PNG"},   {"MP3", 2147481034, EntryIds::AudioListGroup, "MP3"},
    {"MOV", 2147481051, EntryIds::VideoListGroup, "MOV"},
};

// Takes what follows the last full stop, in upper case: "song.mp3" gives "MP3". A name without a
// full stop, such as "README", gives an empty text that matches no row of the table.
QString Extension(const QString &name)
{
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    return dot < 0 ? QString() : name.mid(dot + 1).toUpper();
}

} // namespace

// ----------------------------------------------------------------- model --

ModelBuilder::ModelBuilder(QTreeWidget *leftTree, ResultStore &store, ScanCounters &counters)
    : m_tree(leftTree)
    , m_store(&store)
    , m_counters(&counters)
{
}

// A name with an unknown extension still gets a type, the id just below the issued ceiling, while
// a name without a full stop gets the separate no-extension id. Both fallbacks lie outside the
// table, so TypeName() calls them "OTHER FILES".
qint64 ModelBuilder::TypeOf(const QString &name)
{
    for (const TypeRow &row : kTypes)
        if (Extension(name) == QLatin1String(row.Extension))
            return row.Type;
    return name.contains(QLatin1Char('.')) ? EntryIds::IssuedTypeCeiling - 1 : EntryIds::NoExtensionType;
}

// The result 0 means that the name belongs to no group, and AddFile() then keeps the file out of
// the file list. An unknown extension is counted among the photos, so it must not be expected to
// return 0.
qint64 ModelBuilder::GroupOf(const QString &name)
{
    for (const TypeRow &row : kTypes)
        if (Extension(name) == QLatin1String(row.Extension))
            return row.Group;
    return name.contains(QLatin1Char('.')) ? EntryIds::PhotoListGroup : 0;
}

// Serves as the views' GetExtensionName hook, set in the TestPane constructor. The first row with
// the id wins, which is harmless for the two JPEG rows because they carry the same name.
QString ModelBuilder::TypeName(qint64 typeId)
{
    for (const TypeRow &row : kTypes)
        if (row.Type == typeId)
            return QString::fromLatin1(row.Name);
    return QStringLiteral("OTHER FILES");
}

// Walks the whole left tree and compares column 1 as a number; the first match wins, so ids must
// be unique in the tree. It needs a tree to walk, which the pane's builder has only after the
// TestPane constructor has rebound it.
QTreeWidgetItem *ModelBuilder::ItemOf(qint64 id) const
{
    for (QTreeWidgetItemIterator it(m_tree); *it; ++it)
        if ((*it)->text(1).toLongLong() == id)
            return *it;
    return nullptr;
}

// Lays out a left item as the lookups expect it: name and check box in column 0, own id in column
// 1, parent id in column 2. The item belongs to no tree yet, so the caller has to attach it, which
// also hands over ownership.
QTreeWidgetItem *ModelBuilder::MakeItem(qint64 id, qint64 parentId, const QString &name)
{
    auto *item = new QTreeWidgetItem;
    item->setFlags(Qt::ItemIsSelectable | Qt::ItemIsUserCheckable | Qt::ItemIsEnabled);
    item->setText(0, name);
    item->setCheckState(0, Qt::Unchecked);
    item->setText(1, QString::number(id));
    item->setText(2, QString::number(parentId));
    item->setText(5, QStringLiteral("0"));
    return item;
}

// The common last step for each kind of entry. A single holder is reachable by parent id and by
// its own id, so a change made through Entry() is also seen by code that comes to the entry
// through its folder.
TREEITEM *ModelBuilder::File(const tagNTDIR &record, const QString &name)
{
    ResultStore &store = *m_store;
    QString holderName = name;
    auto *holder = new TREEITEM(&record, holderName);
    store.ChildrenHash.insert(record.ParentId, holder);
    store.ParentHash.insert(record.Id, record.ParentId);
    store.ItemHash.insert(record.Id, holder);
    store.EntryIdList.append(record.Id);
    // Read from the holder and not from the parameter, which refers to a local variable of the
    // calling method and is gone once that returns.
    m_last = holder->Record.get();
    return holder;
}

void ModelBuilder::AddRoot(qint64 id, qint64 parentId, const QString &name)
{
    tagNTDIR r;
    r.Id = id;
    r.ParentId = parentId;
    r.Flags = 0x10;
    r.CheckState1 = 3;
    File(r, name);
    QTreeWidgetItem *item = MakeItem(id, parentId, name);
    m_tree->addTopLevelItem(item);
    // Expanding has to follow the insertion, because an item that is in no tree has no view to
    // record the state and the call would do nothing.
    item->setExpanded(true);
}

// The record is filed and counted even if the parent has no left item; the folder is then missing
// from the left tree, and so are folders added below it later. The root does not count as a found
// folder, but this one does.
void ModelBuilder::AddFolder(qint64 id, qint64 parentId, const QString &name, bool deleted)
{
    tagNTDIR r;
    r.Id = id;
    r.ParentId = parentId;
    r.Flags = 0x10;
    r.Deleted = deleted;
    r.CheckState1 = 3;
    File(r, name);
    ++m_counters->FoundFolderCount;
    if (QTreeWidgetItem *parent = ItemOf(parentId))
        parent->addChild(MakeItem(id, parentId, name));
}

// Files a file under its folder and, if its name has a group, a second time under its type for the
// file list. "song.mp3" is found under MUSIC and under type 2147481034, whereas "README" has group
// 0 and is found under the root alone. No left item is made.
void ModelBuilder::AddFile(qint64 id, qint64 parentId, const QString &name, quint64 size, bool deleted,
                           bool foundBySignature)
{
    ResultStore &store = *m_store;
    tagNTDIR r;
    r.Id = id;
    r.ParentId = parentId;
    r.Flags = 0x20;
    r.Size = size;
    r.Deleted = deleted;
    r.FoundBySignature = foundBySignature;
    r.CheckState1 = 3;
    const qint64 group = GroupOf(name), type = TypeOf(name);
    if (group != 0) {
        r.ListKind = 3;
        r.ListId = id;
        r.TypeId = type;
        r.CheckState2 = 3;
        // The pair of group and type is filed once for each type: the first JPEG adds it, and the
        // later ones find the type in the list and skip it.
        if (!store.TypeIdList.contains(quint32(type))) {
            store.TypeIdList.append(quint32(type));
            store.GroupTypeHash.insert(group, type);
        }
        store.GroupHash.insert(group, group);
        // Must stay before File(), which inserts the folder under the same key. In Qt's hashes
        // value() gives the latest insert, so for id 100 the type 2147481012 goes in first and
        // DCIM's 10 is the parent that a plain lookup returns.
        store.ParentHash.insert(id, type);
    }
    TREEITEM *holder = File(r, name);
    if (group != 0) {
        // Comes after File() because it needs the holder. The type's lists share that holder with
        // the folder's list, so a mark set on the file shows in both places.
        store.TypeEntryHash.insert(type, holder);
        store.ChildrenHash.insert(type, holder);
    }
    store.FileNameHash.insert(id, name);
    m_counters->FoundBytes += size;
    ++m_counters->FoundFileCount;
}

void ModelBuilder::AddSignatureRoot(const QString &name)
{
    AddRoot(EntryIds::SignatureRoot, EntryIds::SignatureRootParent, name);
}

// The signature root must have been added before, since its left item is used without a check. The
// category also picks the name: 1 gives Photos, 2 gives Audio and other values give Video.
void ModelBuilder::AddGroupFolder(qint64 groupId, quint8 category)
{
    tagNTDIR r;
    r.Id = groupId;
    r.ParentId = EntryIds::SignatureRoot;
    r.Flags = 0x10;
    r.CheckState1 = 3;
    r.Category = category;
    const QString name = category == 1 ? QStringLiteral("Photos")
                         : category == 2 ? QStringLiteral("Audio")
                                         : QStringLiteral("Video");
    File(r, name);
    QTreeWidgetItem *item = MakeItem(groupId, EntryIds::SignatureRoot, name);
    ItemOf(EntryIds::SignatureRoot)->addChild(item);
    item->setExpanded(true);
}

// Needs the group folder's left item to exist. The name is shown as given, so a count in it, as in
// "JPEG (2)", has to match the hits the caller adds.
void ModelBuilder::AddTypeFolder(qint64 id, qint64 groupId, const QString &name, quint8 category)
{
    tagNTDIR r;
    r.Id = id;
    r.ParentId = groupId;
    r.Flags = 0x10;
    r.CheckState1 = 3;
    r.Category = category;
    File(r, name);
    ItemOf(groupId)->addChild(MakeItem(id, groupId, name));
}

// The start sector doubles as the entry's id and its location, so two hits cannot share a sector,
// and a sector must not equal a folder id in the same store. Hits are filed under their folder
// only, not in the type hashes AddFile() fills.
void ModelBuilder::AddHit(qint64 sector, qint64 folderId, const QString &name, quint64 size,
                          const QByteArray &dateText)
{
    tagNTDIR r;
    r.Id = sector;
    r.ParentId = folderId;
    r.Flags = 0x20;
    r.Size = size;
    r.Location = quint64(sector);
    r.CheckState1 = 3;
    r.SetDateText(dateText);
    File(r, name);
    m_counters->FoundBytes += size;
    ++m_counters->FoundFileCount;
}

// ------------------------------------------------------------------ pane --

TestPane::TestPane()
    : Model(nullptr, Store, Counters)
{
    resize(1100, 640);
    auto *left = new MyLeftTreeWidget;
    left->setColumnCount(9);
    // The name alone stays visible; the hidden columns still hold the ids that ItemOf() and the
    // tests read.
    for (int c = 1; c <= 8; ++c)
        left->setColumnHidden(c, true);
    left->setHeaderHidden(true);
    left->setMinimumWidth(240);
    auto *details = new MyRightTreeWidget;
    details->setColumnCount(13);
    details->setHeaderLabels({QStringLiteral("File Name"), QStringLiteral("Kind"), QStringLiteral("ID"),
                              QStringLiteral("ParentID"), QStringLiteral("Size"), QString(), QString(),
                              QStringLiteral("Creation Date"), QStringLiteral("Modification Date")});
    // Leaves columns 0, 1, 4, 7 and 8 in sight: name, kind, size and the two dates. Column 2 is
    // hidden but still carries the id by which Row() finds an entry.
    for (int c : {2, 3, 5, 6, 9, 10, 11, 12})
        details->setColumnHidden(c, true);
    details->header()->resizeSection(0, 220);
    details->header()->setSortIndicator(0, Qt::AscendingOrder);
    details->setAlternatingRowColors(true);
    auto *list = new MyListWidget;
    // A widget hidden explicitly stays hidden when its window is shown, so the pane opens with the
    // details tree in the cell that both views share.
    list->hide();

    Pane.LeftTree = left;
    Pane.DetailsTree = details;
    Pane.ListView = list;
    const auto button = [this](const QString &text, bool checkable) {
        auto *b = new QPushButton(text, this);
        b->setCheckable(checkable);
        return b;
    };
    Pane.ThumbViewButton = button(QStringLiteral("Icons"), true);
    Pane.DetailsViewButton = button(QStringLiteral("Details"), true);
    Pane.ColumnViewButton = button(QStringLiteral("Columns"), true);
    Pane.CoverFlowViewButton = button(QStringLiteral("Cover Flow"), true);
    Pane.BackButton = button(QStringLiteral("Back"), false);
    Pane.RecoverToolButton = button(QStringLiteral("Recover"), false);
    Pane.PreferencesButton = button(QStringLiteral("Preferences"), false);
    Pane.RecoverButton = button(QStringLiteral("Recover..."), false);
    Pane.NormalListButton = button(QStringLiteral("Normal List"), true);
    Pane.FileListButton = button(QStringLiteral("File List"), true);
    Pane.FilteredListButton = button(QStringLiteral("Filtered List"), true);
    auto *modeBar = new QWidget(this);
    auto *modeRow = new QHBoxLayout(modeBar);
    modeRow->setContentsMargins(0, 0, 0, 0);
    for (QAbstractButton *b : {Pane.NormalListButton, Pane.FileListButton, Pane.FilteredListButton})
        modeRow->addWidget(b);
    Pane.ListModeBar = modeBar;

    Pane.BuildProgressBar = new QProgressBar(this);
    Pane.BuildProgressBar->setMaximumWidth(80);
    Pane.BuildProgressBar->hide();
    Pane.ZoomSlider = new QSlider(Qt::Horizontal, this);
    Pane.ZoomSlider->setRange(1, 130);
    Pane.ZoomSlider->setMaximumWidth(80);
    Pane.ZoomOutIcon = new QLabel(QStringLiteral("-"), this);
    Pane.ZoomInIcon = new QLabel(QStringLiteral("+"), this);

    auto *previewPane = new QWidget(this);
    previewPane->setFixedHeight(160);
    auto *previewRow = new QHBoxLayout(previewPane);
    Pane.PreviewPane = previewPane;
    Pane.PreviewTextPanel = new QLabel(previewPane);
    Pane.PreviewTextLabel = new QLabel(previewPane);
    Pane.PreviewPicture = new QLabel(previewPane);
    Pane.PreviewPicture->setAlignment(Qt::AlignCenter);
    Pane.PreviewHint = new QLabel(previewPane);
    previewRow->addWidget(Pane.PreviewTextPanel);
    previewRow->addWidget(Pane.PreviewPicture, 1);
    previewRow->addWidget(Pane.PreviewHint);
    Pane.ListPreviewHint = new QLabel(list);
    Pane.ListPreviewHint->hide();

    Strip = new PictureFlow(this);
    Strip->setFixedHeight(170);
    Strip->hide();
    // One widget fills both roles here, so showing or hiding the cover flow's widget acts on the
    // strip itself.
    Pane.CoverFlow = Strip;
    Pane.CoverFlowWidget = Strip;
    Pane.SlideNameLabel = new QLabel(this);
    Pane.SlideNameLabel->setAlignment(Qt::AlignCenter);
    Pane.MarkedStatusLabel = new QLabel(this);
    Pane.FoundTotalsLabel = new QLabel(this);

    Pane.HiddenNormalTree = new QTreeWidget(this);
    Pane.HiddenFileListTree = new QTreeWidget(this);
    Pane.HiddenFilteredTree = new QTreeWidget(this);
    // These trees are in no layout, so if they were not hidden they would be drawn over the top
    // left corner of the pane.
    for (QTreeWidget *t : {Pane.HiddenNormalTree, Pane.HiddenFileListTree, Pane.HiddenFilteredTree})
        t->hide();

    // Layout: tool bar, left pane | right pane, status bar.
    auto *outer = new QVBoxLayout(this);
    auto *toolBar = new QHBoxLayout;
    for (QAbstractButton *b : {Pane.BackButton, Pane.RecoverToolButton})
        toolBar->addWidget(b);
    toolBar->addStretch();
    for (QAbstractButton *b :
         {Pane.ThumbViewButton, Pane.DetailsViewButton, Pane.ColumnViewButton, Pane.CoverFlowViewButton})
        toolBar->addWidget(b);
    toolBar->addStretch();
    toolBar->addWidget(Pane.PreferencesButton);
    toolBar->addWidget(Pane.BuildProgressBar);
    toolBar->addWidget(Pane.ZoomOutIcon);
    toolBar->addWidget(Pane.ZoomSlider);
    toolBar->addWidget(Pane.ZoomInIcon);
    outer->addLayout(toolBar);
    auto *splitter = new QSplitter(this);
    auto *leftPane = new QWidget;
    auto *leftColumn = new QVBoxLayout(leftPane);
    leftColumn->setContentsMargins(0, 0, 0, 0);
    leftColumn->addWidget(modeBar);
    leftColumn->addWidget(left);
    splitter->addWidget(leftPane);
    auto *rightPane = new QWidget;
    auto *rightColumn = new QVBoxLayout(rightPane);
    rightColumn->setContentsMargins(0, 0, 0, 0);
    rightColumn->addWidget(Pane.FoundTotalsLabel);
    rightColumn->addWidget(previewPane);
    rightColumn->addWidget(Strip);
    rightColumn->addWidget(Pane.SlideNameLabel);
    auto *views = new QGridLayout;
    views->addWidget(details, 0, 0);
    views->addWidget(list, 0, 0);
    rightColumn->addLayout(views, 1);
    splitter->addWidget(rightPane);
    splitter->setStretchFactor(1, 1);
    outer->addWidget(splitter, 1);
    auto *status = new QHBoxLayout;
    status->addStretch();
    status->addWidget(Pane.MarkedStatusLabel);
    status->addStretch();
    status->addWidget(Pane.RecoverButton);
    outer->addLayout(status);

    // The builder was constructed without a tree because the left widget did not exist yet. It
    // holds plain pointers, so assigning a new one is enough to bind it; nothing may be added
    // before this point.
    Model = ModelBuilder(left, Store, Counters);
    // Made once the pointers in Pane are set. The views must see the flags themselves and not
    // their present values, since the tests raise them long after construction.
    Views = std::make_unique<ResultsViews>(Pane, Store, Counters,
                                           ResultsBusyFlags{WorkerBusy, ResultsViewFilling, PreviewRunning});
    Views->ResetForNewScan();
    Views->Hooks().GetExtensionName = &ModelBuilder::TypeName;
    Views->ConnectAllSignals();
}

TestPane::~TestPane()
{
    // Ends the views while the store, the volume and the widgets still exist. Left to member
    // order, Volume would go first, because it is declared after Views, and the views would hold a
    // dangling pointer to it.
    Views.reset();
}

ResultsViewState &TestPane::State() const
{
    return Views->Context().State;
}

void TestPane::UseVolume(FsClassCode fs, const QString &name)
{
    Volume.FsClass = fs;
    Volume.DisplayName = name;
    // An aliasing shared_ptr over an empty owner: it points at the member but has no reference
    // count and never deletes it. The member must therefore outlive the views, which the
    // destructor ensures.
    Views->SetVolume(std::shared_ptr<const VOLUMEINFO>(std::shared_ptr<void>(), &Volume)); // not owned
}

// Adds each folder before what lies in it. The totals come to four folders, as the root is not
// counted, and ten files, with the deleted PNG included.
void TestPane::BuildFatResult()
{
    using namespace FatIds;
    UseVolume(FsClassCode::Fat);
    Model.AddRoot(Root, 0, QStringLiteral("CARD"));
    Model.AddFolder(Dcim, Root, QStringLiteral("DCIM"));
    Model.AddFolder(Canon, Dcim, QStringLiteral("100CANON"));
    Model.AddFolder(Music, Root, QStringLiteral("MUSIC"));
    Model.AddFolder(Empty, Root, QStringLiteral("EMPTY"), true);
    Model.AddFile(Img1, Dcim, QStringLiteral("IMG_0001.JPG"), 1000);
    Model.AddFile(Img2, Dcim, QStringLiteral("IMG_0002.JPG"), 2000);
    Model.AddFile(Img3, Dcim, QStringLiteral("IMG_0003.JPG"), 3000);
    Model.AddFile(DeletedPng, Dcim, QStringLiteral("_ICTURE.PNG"), 4000, true);
    Model.AddFile(Canon1, Canon, QStringLiteral("IMG_1001.JPG"), 10000);
    Model.AddFile(Canon2, Canon, QStringLiteral("IMG_1002.JPG"), 20000);
    Model.AddFile(CanonMov, Canon, QStringLiteral("MVI_1003.MOV"), 5 << 20, false, true);
    Model.AddFile(Song1, Music, QStringLiteral("song.mp3"), 300000);
    Model.AddFile(Song2, Music, QStringLiteral("tune.mp3"), 400000);
    Model.AddFile(Readme, Root, QStringLiteral("README"), 12);
    // FAT dates: created and modified in March 2010, a few minutes apart.
    for (qint64 id : {Img1, Img2, Img3, DeletedPng, Canon1, Canon2, CanonMov, Song1, Song2, Readme}) {
        tagNTDIR &r = Entry(id);
        // Packed as FAT does it: day in the low five bits, month above, then years from 1980. Days
        // run from 1 to 27 and hours from 9 to 18, so the values are valid; id 100 gives day 1 +
        // 19 = 20 and the time 09:40.
        r.CreatedDate = (30u << 9) | (3u << 5) | quint32(1 + id % 27);
        r.CreatedTime = (quint32(9 + id % 10) << 11) | (quint32(id % 60) << 5);
        r.ModifiedDate = r.CreatedDate;
        // Adds five to the minute field, 09:40 becoming 09:45. Nothing carries into the hour at 60
        // minutes, so id % 60 must not exceed 54; the highest here is 52, for id 112.
        r.ModifiedTime = r.CreatedTime + (5u << 5);
    }
    Store.FileSystemEntriesFirst = true;
}

// Root, group folders, type folders and hits go in from the top down, because the builder looks up
// each folder's parent item. One hit gets a date text and the others none, so rows with and
// without a date are both present.
void TestPane::BuildSignatureResult()
{
    using namespace SigIds;
    UseVolume(FsClassCode::HfsPlusOrNone, QStringLiteral("Disk"));
    Model.AddSignatureRoot(QStringLiteral("Disk"));
    Model.AddGroupFolder(EntryIds::PhotoGroupFolder, 1);
    Model.AddTypeFolder(Png, EntryIds::PhotoGroupFolder, QStringLiteral("PNG (1)"), 1);
    Model.AddTypeFolder(Jpeg, EntryIds::PhotoGroupFolder, QStringLiteral("JPEG (2)"), 1);
    Model.AddGroupFolder(EntryIds::AudioGroupFolder, 2);
    Model.AddTypeFolder(Mp3, EntryIds::AudioGroupFolder, QStringLiteral("MP3 (1)"), 2);
    Model.AddHit(2048, Jpeg, QStringLiteral("2048.jpg"), 50000, "20100305140700");
    Model.AddHit(4096, Jpeg, QStringLiteral("4096.jpg"), 60000);
    Model.AddHit(8192, Png, QStringLiteral("8192.png"), 7000);
    Model.AddHit(9000, Mp3, QStringLiteral("9000.mp3"), 900000);
}

QTreeWidgetItem *TestPane::Left(qint64 id) const
{
    return Model.ItemOf(id);
}

// The id must have been filed before: an unknown one gives a null holder, which is dereferenced
// here. The reference is to the stored record, so writing to it changes what the views read.
tagNTDIR &TestPane::Entry(qint64 id) const
{
    return *Store.ItemHash.value(id)->Record;
}

// Finds entries of the folder now on show, by column 2 and not column 1 as in the left tree. Other
// ids give nullptr, and a refill makes earlier results stale.
QTreeWidgetItem *TestPane::Row(qint64 id) const
{
    for (QTreeWidgetItemIterator it(Pane.DetailsTree); *it; ++it)
        if ((*it)->text(2).toLongLong() == id)
            return *it;
    return nullptr;
}
