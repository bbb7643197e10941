/*
 * Lists the photo, audio and video types of the master header list in three folding tables and
 * writes the user's ticks back to that list. The constructor builds empty groups; InitFileLists
 * then fills the rows, opens the photo table and sets the group boxes. A tick on a row passes
 * through OnItemChanged and a click on a group box through SetGroupChecked, while m_filling mutes
 * the row signal when the code itself changes rows. Folding keeps m_contentHeight in step, since
 * the contents are sized by hand. ApplyFileTypeSelection finally copies the outcome to the scan
 * list.
 */
#include "app/settings/FileListWidget.h"

#include "app/settings/FileTypeIcons.h"
#include "results/window/GlobalApp.h"
#include "widgets/MacStyle.h"

#include <QCheckBox>
#include <QFrame>
#include <QHeaderView>
#include <QLabel>
#include <QMultiMap>
#include <QPushButton>
#include <QScrollArea>
#include <QStyle>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

constexpr int FrameHeight = 31;
constexpr int InformationHeight = 50;
constexpr int ContentWidth = 410;
// The floor for the name column: with the starting widths of 85 for the two columns beside it, 222
// + 85 + 85 leaves 18 of the 410 pixels for a scroll bar.
constexpr int MinimumNameWidth = 222;

// The flags leave out editing and ticking, so these cells are plain text to the user. The table
// that receives the item owns it.
QTableWidgetItem *Cell(const QString &text)
{
    auto *item = new QTableWidgetItem(text);
    item->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled);
    return item;
}

} // namespace

FileListWidget::FileListWidget(GlobalApp &app, QWidget *parent) : QWidget(parent), m_app(app)
{
    setObjectName(QStringLiteral("FileListWidget"));
    setFixedSize(420, 410);
    m_scrollArea = new QScrollArea(this);
    m_scrollArea->setGeometry(5, 5, 410, 400);
    m_scrollArea->setFrameShape(QFrame::NoFrame);
    m_scrollArea->setFocusPolicy(Qt::NoFocus);
    m_scrollArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);

    m_contents = new QLabel(m_scrollArea);
    // BuildGroup appends to this layout through m_contents->layout(), so it must be in place
    // before the first group is built.
    auto *outer = new QVBoxLayout(m_contents);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    m_information = new QFrame(m_contents);
    m_information->setFixedSize(ContentWidth, InformationHeight);
    m_information->setStyleSheet(QStringLiteral("background:white"));
    auto *info = new QLabel(tr("For faster scanning and better recovery results, select only those file types "
                               "that are to be recovered."),
                            m_information);
    info->setGeometry(3, 7, 401, 33);
    info->setWordWrap(true);
    outer->addWidget(m_information);

    // FillTable and SetGroupChecked pick a group's records by comparing their Group with this
    // code.
    m_groups[PhotoGroup].Code = HeaderGroup::Photo;
    m_groups[AudioGroup].Code = HeaderGroup::Audio;
    m_groups[VideoGroup].Code = HeaderGroup::Video;
    BuildGroup(PhotoGroup, tr("Photos"), QColor(0x4A, 0x86, 0xC8));
    BuildGroup(AudioGroup, tr("Audio"), QColor(0x5A, 0xA0, 0x5A));
    BuildGroup(VideoGroup, tr("Video"), QColor(0xB0, 0x6A, 0x3A));
    // With all tables folded this is 50 + 3 * 31 = 143. The scroll area is told not to resize the
    // contents, so the height must be corrected whenever a table opens or closes.
    m_contentHeight = InformationHeight + 3 * FrameHeight;
    m_contents->resize(ContentWidth, m_contentHeight);
    m_scrollArea->setWidget(m_contents);
    m_scrollArea->setWidgetResizable(false);
}

void FileListWidget::BuildGroup(GroupIndex g, const QString &title, const QColor &colour)
{
    Group &group = m_groups[size_t(g)];
    group.Frame = new QFrame(m_contents);
    group.Frame->setFixedSize(ContentWidth, FrameHeight);
    group.Frame->setStyleSheet(QStringLiteral("QFrame{background:%1}").arg(colour.name()));
    auto *banner = new QLabel(QStringLiteral("<b style=\"color:white\">%1</b>").arg(title), group.Frame);
    banner->setGeometry(52, 0, 300, FrameHeight);
    group.CheckBox = new QCheckBox(group.Frame);
    group.CheckBox->setGeometry(9, 8, 16, 16);
    group.CheckBox->setCheckState(Qt::Checked);
    group.Button = new QPushButton(group.Frame);
    group.Button->setCheckable(true);
    group.Button->setGeometry(27, 8, 17, 17);
    group.Button->setStyleSheet(QStringLiteral("QPushButton{background:white;border:1px solid #666;"
                                               "font-weight:bold;padding:0px}"));
    group.Button->setText(QStringLiteral("+"));
    // Qt does not emit clicked from setChecked or setCheckState, so the code can set the button
    // and the box without entering these handlers again.
    connect(group.Button, &QPushButton::clicked, this, [this, g] { ToggleGroup(g); });
    connect(group.CheckBox, &QCheckBox::clicked, this, [this, g](bool checked) { SetGroupChecked(g, checked); });

    // Created without a parent; adding the box to the outer layout hands it to m_contents. The
    // explicit hide() below keeps it folded when the contents are shown.
    group.Table = new QTableWidget(0, 4);
    group.Table->setFixedSize(ContentWidth, TableHeight);
    group.Table->setColumnWidth(0, 222);
    group.Table->setColumnWidth(1, 85);
    group.Table->setColumnWidth(2, 85);
    // The hidden column carries the type id as text, which is how OnItemChanged gets from a row
    // back to its records.
    group.Table->setColumnHidden(3, true);
    group.Table->horizontalHeader()->hide();
    group.Table->verticalHeader()->hide();
    group.Table->setSelectionMode(QAbstractItemView::SingleSelection);
    group.Table->setFrameShape(QFrame::NoFrame);
    group.Table->setIconSize(QSize(16, 16));
    MacStyle::SetOn(group.Table);
    group.Table->hide();
    connect(group.Table, &QTableWidget::itemChanged, this, [this, g](QTableWidgetItem *item) { OnItemChanged(g, item); });

    auto *box = new QVBoxLayout;
    box->setContentsMargins(0, 0, 0, 0);
    box->setSpacing(0);
    box->addWidget(group.Frame);
    box->addWidget(group.Table);
    static_cast<QVBoxLayout *>(m_contents->layout())->addLayout(box);
}

// Video ids 38 to 46 are listed as the one row of id 37.
bool FileListWidget::Listed(GroupIndex g, const USERHEADER &h)
{
    return !(g == VideoGroup && h.TypeId >= 38 && h.TypeId <= 46);
}

void FileListWidget::FillTable(GroupIndex g)
{
    Group &group = m_groups[size_t(g)];
    // One row per type id, named after its first record, sorted by name.
    QMultiMap<QString, std::shared_ptr<USERHEADER>> byName;
    QSet<quint8> seen;
    for (const auto &h : std::as_const(m_app.HeaderList)) {
        if (h->Group != group.Code || !Listed(g, *h) || seen.contains(h->TypeId))
            continue;
        seen.insert(h->TypeId);
        // A multimap, because two type ids may share a name and both need a row.
        byName.insert(h->Name, h);
    }
    // Putting items into the table emits itemChanged; the flag makes OnItemChanged return at once
    // until the rows are complete.
    m_filling = true;
    group.Table->setRowCount(0);
    group.Table->clear();
    for (const auto &h : std::as_const(byName)) {
        const int row = group.Table->rowCount();
        group.Table->insertRow(row);
        auto *name = new QTableWidgetItem(h->Name);
        name->setFlags(Qt::ItemIsSelectable | Qt::ItemIsUserCheckable | Qt::ItemIsEnabled);
        name->setToolTip(h->Name);
        // With a value above 1 the item gets no check state, so no box is drawn, and GroupTally
        // reads it as unchecked.
        if (h->Enabled <= 1)
            name->setCheckState(h->Enabled ? Qt::Checked : Qt::Unchecked);
        name->setIcon(FileTypeIcons::Icon(h->TypeId, FileTypeIcons::Table::FileTypeSelection));
        group.Table->setItem(row, 0, name);
        group.Table->setItem(row, 1, Cell(h->TypeName));
        // An ExactSize of 1 shows the words, 0 shows the limit in KB, and other values leave the
        // cell empty.
        const QString size = h->ExactSize == 1   ? tr("Exact Size")
                             : h->ExactSize == 0 ? QString::number(h->MaxSizeKb)
                                                 : QString();
        group.Table->setItem(row, 2, Cell(size));
        group.Table->setItem(row, 3, Cell(QString::number(h->TypeId)));
        group.Table->setRowHeight(row, 22);
    }
    FitColumns(group.Table);
    m_filling = false;
}

// The kind and size columns are as wide as their texts; the name column takes
// the rest of the row beside the scroll bar, so that names show whole (a name
// still too long is elided and shown whole in its tooltip).
void FileListWidget::FitColumns(QTableWidget *table)
{
    table->resizeColumnToContents(1);
    table->resizeColumnToContents(2);
    const int scrollBar = table->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, table);
    // With a 16 pixel scroll bar and columns of 60 and 70 the name column gets 410 - 0 - 16 - 60 -
    // 70 = 264. Columns of 120 and 100 would leave 174, which is raised to 222.
    const int rest = ContentWidth - 2 * table->frameWidth() - scrollBar - table->columnWidth(1)
                     - table->columnWidth(2);
    table->setColumnWidth(0, qMax(rest, MinimumNameWidth));
}

void FileListWidget::InitFileLists()
{
    // Everything is folded and the height reset first, because ToggleGroup works by difference: on
    // a repeated call it would otherwise close a photo table that was still open. Afterwards the
    // height is 143 + 250 = 393.
    for (GroupIndex g : {PhotoGroup, AudioGroup, VideoGroup}) {
        FillTable(g);
        m_groups[size_t(g)].Table->hide();
        m_groups[size_t(g)].Button->setChecked(false);
        m_groups[size_t(g)].Button->setText(QStringLiteral("+"));
    }
    m_contentHeight = InformationHeight + 3 * FrameHeight;
    m_contents->resize(ContentWidth, m_contentHeight);
    ToggleGroup(PhotoGroup);
    for (GroupIndex g : {PhotoGroup, AudioGroup, VideoGroup})
        UpdateGroupCheckBox(g);
}

// Opening adds a table's height before the others are closed. With audio open at 393, a click on
// video goes to 643 and back to 393; a click on the open group itself ends at 143. The contents
// are resized once, at the end.
void FileListWidget::ToggleGroup(GroupIndex clicked)
{
    auto close = [this](Group &group) {
        m_contentHeight -= TableHeight;
        group.Table->hide();
        group.Button->setChecked(false);
        group.Button->setText(QStringLiteral("+"));
    };
    Group &group = m_groups[size_t(clicked)];
    // isVisibleTo tells whether the table would show along with this page, so the answer holds
    // even while the page itself is not on the screen.
    if (group.Table->isVisibleTo(this)) {
        close(group);
    } else {
        m_contentHeight += TableHeight;
        group.Table->show();
        group.Button->setChecked(true);
        group.Button->setText(QStringLiteral("\u2212"));
    }
    for (Group &other : m_groups)
        if (&other != &group && other.Table->isVisibleTo(this))
            close(other);
    m_contents->resize(ContentWidth, m_contentHeight);
}

// Changes each record that carries the id, since one row stands for all of them.
void FileListWidget::SetTypeEnabled(quint8 typeId, bool enabled)
{
    for (const auto &h : std::as_const(m_app.HeaderList))
        if (h->TypeId == typeId)
            h->Enabled = enabled ? 1 : 0;
}

void FileListWidget::SetGroupChecked(GroupIndex g, bool checked)
{
    Group &group = m_groups[size_t(g)];
    // After a partial tally the box is tristate, and a click on an empty box then lands on
    // partially checked with checked passed as true. Leaving tristate and setting the state again
    // makes that a full tick.
    group.CheckBox->setTristate(false);
    group.CheckBox->setCheckState(checked ? Qt::Checked : Qt::Unchecked);
    // Goes by group code and not by rows, so the video ids that have no row are switched too.
    for (const auto &h : std::as_const(m_app.HeaderList))
        if (h->Group == group.Code)
            h->Enabled = checked ? 1 : 0;
    // The master list is already up to date; without the flag each row would write it again and
    // set the group box from a half-finished tally.
    m_filling = true;
    for (int row = 0; row < group.Table->rowCount(); ++row)
        if (QTableWidgetItem *item = group.Table->item(row, 0))
            item->setCheckState(checked ? Qt::Checked : Qt::Unchecked);
    m_filling = false;
}

void FileListWidget::OnItemChanged(GroupIndex g, QTableWidgetItem *item)
{
    // Lets through just the user's changes in the name column, the one that has the check boxes.
    if (m_filling || item->column() != 0)
        return;
    const QTableWidgetItem *id = m_groups[size_t(g)].Table->item(item->row(), 3);
    if (!id || id->text().isEmpty())
        return;
    if (item->checkState() == Qt::Checked || item->checkState() == Qt::Unchecked)
        SetTypeEnabled(quint8(id->text().toUInt()), item->checkState() == Qt::Checked);
    UpdateGroupCheckBox(g);
}

Qt::CheckState FileListWidget::GroupTally(GroupIndex g) const
{
    const QTableWidget *table = m_groups[size_t(g)].Table;
    int rows = 0;
    int checked = 0;
    for (; rows < table->rowCount() && table->item(rows, 0); ++rows)
        if (table->item(rows, 0)->checkState() == Qt::Checked)
            ++checked;
    // Tested first, so that an empty table, 0 of 0, counts as unchecked. With 2 of 5 rows ticked
    // the result is partially checked.
    if (checked == 0)
        return Qt::Unchecked;
    return checked == rows ? Qt::Checked : Qt::PartiallyChecked;
}

void FileListWidget::UpdateGroupCheckBox(GroupIndex g)
{
    QCheckBox *box = m_groups[size_t(g)].CheckBox;
    const Qt::CheckState tally = GroupTally(g);
    if (tally == Qt::PartiallyChecked)
        box->setTristate(true);
    box->setCheckState(tally);
}

std::array<Qt::CheckState, 3> FileListWidget::ApplyFileTypeSelection()
{
    // One enabled record of id 37 is enough; without any, ids 38 to 46 are switched off below.
    bool movieOn = false;
    for (const auto &h : std::as_const(m_app.HeaderList))
        if (h->TypeId == 37 && h->Enabled)
            movieOn = true;
    QHash<quint8, quint8> enabled;
    for (const auto &h : std::as_const(m_app.HeaderList)) {
        if (h->TypeId >= 38 && h->TypeId <= 46)
            h->Enabled = movieOn ? 1 : 0;
        // Records of one id are joined by or: flags 0 and 1 give 1. The step for ids 38 to 46
        // comes before this, so the map holds their final flag.
        enabled[h->TypeId] = quint8(enabled.value(h->TypeId, 0) | (h->Enabled ? 1 : 0));
    }
    {
        // Held just for the walk over CheckedHeaderList; the map is built beforehand to keep that
        // time short.
        QMutexLocker lock(&m_app.ModelMutex);
        // An id that the master list lacks gets 0 and is switched off.
        for (const auto &h : std::as_const(m_app.CheckedHeaderList))
            h->Enabled = enabled.value(h->TypeId, 0);
    }
    return {GroupTally(PhotoGroup), GroupTally(AudioGroup), GroupTally(VideoGroup)};
}
