/*
 * Turns the store's child entries of one left item into list items for the right pane. The active
 * view fixes the sizes, and the list mode together with the item's level decides which entries
 * count and which pair of ids they carry. Items are collected first and handed to the widget
 * together, while a busy flag and disabled buttons cover the whole fill. After that the column
 * view selects an item, and the thumbnail view may start its preview work from the event loop.
 */
#include "results/views/ListViewBuilder.h"

#include "results/model/ResultStore.h"
#include "results/model/TREEITEM.h"
#include "results/views/CheckCodes.h"
#include "results/views/DetailsViewBuilder.h"
#include "results/views/FillProgress.h"
#include "results/views/ImageItem.h"
#include "results/views/KindIcons.h"
#include "results/views/LeftColumn.h"
#include "results/views/LeftItemIndex.h"
#include "results/views/MyListWidget.h"
#include "results/views/ResultsViewContext.h"
#include "widgets/InfoSettingsStore.h"

#include <QAbstractButton>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QSettings>
#include <QSlider>
#include <QTimer>
#include <QTreeWidgetItem>

namespace {

// AddFileListEntries in LeftTreeModes sets the same bit on the groups and types of the file list.
constexpr quint8 FolderFlag = 0x10;

// The upper-case extension of a name. Names of a folder mostly share a few
// extensions: the last one made is handed out again (one shared string, not
// one per item).
class UpperExtensions
{
public:
    QString Of(const QString &name)
    {
        // Only the part after the last dot counts: a.tar.gz gives GZ. A name without a dot gives
        // an empty string and leaves the kept extension in place.
        const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
        if (dot < 0)
            return QString();
        const QStringView extension = QStringView(name).mid(dot + 1);
        // The comparison is on the original spelling, so jpg after JPG is converted again, with
        // the same result.
        if (!m_made || extension != m_last) {
            m_last = extension.toString();
            m_upper = m_last.toUpper();
            m_made = true;
        }
        return m_upper;
    }

private:
    QString m_last;
    QString m_upper;
    bool m_made = false;
};

// In mode 2 the left item's level picks the kind one higher: level 0 takes kind 1 (groups), level
// 1 takes kind 2 (types), level 2 takes kind 3. Level text that is no number, or lies outside 0 to
// 2, takes nothing. The other modes need a nonzero Id or ParentId, and mode 3 the filter's mark
// too.
bool TakesEntry(const tagNTDIR &r, int mode, const QString &level)
{
    switch (mode) {
    case 1:
        return r.Id != 0 || r.ParentId != 0;
    case 2: {
        if (r.ListId == 0 && r.TypeId == 0)
            return false;
        bool ok = false;
        const int n = level.toInt(&ok);
        return ok && n >= 0 && n <= 2 && r.ListKind == n + 1;
    }
    case 3:
        return r.InFilter && (r.Id != 0 || r.ParentId != 0);
    default:
        return false;
    }
}

// An icon drawn at side x side, centred on a clear square of that size where
// its picture is smaller (the deleted file's): the view puts the name under
// the picture, so every name of a row lines up.
QPixmap FilledSquare(const QIcon &icon, int side)
{
    // An icon is not scaled up beyond its own size, so the picture can come back smaller than
    // asked for.
    const QPixmap picture = icon.pixmap(side, side);
    if (picture.isNull() || picture.deviceIndependentSize().toSize() == QSize(side, side))
        return picture;
    // Sizes are in logical units while the square is allocated in device pixels: side 62 at ratio
    // 2 makes 124 x 124. A picture 48 wide is then drawn at x = (62 - 48) / 2 = 7.
    const qreal ratio = picture.devicePixelRatio();
    QPixmap square(QSize(side, side) * ratio);
    square.setDevicePixelRatio(ratio);
    square.fill(Qt::transparent);
    QPainter painter(&square);
    const QSizeF size = picture.deviceIndependentSize();
    painter.drawPixmap(QPointF((side - size.width()) / 2, (side - size.height()) / 2), picture);
    return square;
}

} // namespace

ListViewBuilder::ListViewBuilder(ResultsViewContext &context)
    : m_ctx(context)
{
}

ListViewBuilder::Layout ListViewBuilder::ActiveLayout() const
{
    // With neither list view active the defaults stand: Picture 0 tells the caller to set no
    // sizes, and Spacing -1 to leave the spacing alone.
    Layout layout;
    if (m_ctx.State.ThumbViewActive) {
        layout = {62, QSize(ThumbCellWidth, ThumbCellHeight), ThumbCellWidth, 3};
    } else if (m_ctx.State.ColumnViewActive) {
        layout = {16, QSize(300, 20), 300, 0};
    }
    return layout;
}

bool ListViewBuilder::ShowThumbPreview()
{
    const QSettings settings = InfoSettingsStore::Open();
    return settings.value(QStringLiteral("ShowThumbPreview"), false).toBool();
}

void ListViewBuilder::ShowRightThumbAndListWidgetItem(QTreeWidgetItem *leftItem)
{
    QListWidget *list = m_ctx.Pane.ListView;
    if (!leftItem || !list)
        return;
    const Layout layout = ActiveLayout();
    const bool listView = layout.Picture > 0;
    QPixmap folderPicture(QString::fromLatin1(KindIcons::BigFolder));
    if (listView)
        folderPicture = folderPicture.scaled(layout.Picture, layout.Picture, Qt::IgnoreAspectRatio,
                                             Qt::FastTransformation);
    // One icon is made before the loop and shared by all folder items.
    const QIcon folderIcon(folderPicture);

    // Stays up until the items are in and one is selected. A return added before the reset at the
    // end would leave it up and the buttons disabled.
    m_ctx.Busy.ResultsViewFilling = true;
    list->clear();
    const qint64 id = LeftItemIndex::ItemId(leftItem);
    m_ctx.State.ShownFolderId = quint64(id);
    m_ctx.SetViewButtonsEnabled(false);
    ResultsViewContext::Enable(m_ctx.Pane.PreferencesButton, false);
    ResultsViewContext::Enable(m_ctx.Pane.BackButton, false);
    m_ctx.Hooks.CallKillFileUtilProcesses();

    const QString level = leftItem->text(LeftColumn::Level);
    const int mode = m_ctx.ListMode();
    if (listView)
        list->setIconSize(QSize(layout.Picture, layout.Picture));
    ResultsViewContext::Show(m_ctx.Pane.ZoomSlider, false);
    ResultsViewContext::Show(m_ctx.Pane.ZoomOutIcon, false);
    ResultsViewContext::Show(m_ctx.Pane.ZoomInIcon, false);

    const auto &children = m_ctx.Store.ChildrenHash;
    // The count covers all children of the id, including those TakesEntry turns down, so the bar
    // need not reach its end.
    FillProgress progress(m_ctx.Pane.BuildProgressBar, int(children.count(id)));
    UpperExtensions extensions;
    QList<ImageItem *> items;
    // Kind icons rendered once per icon at the picture size.
    QHash<qint64, QIcon> rendered;
    // Entries with equal keys lie next to each other in the hash, so the loop ends at the first
    // other key.
    for (auto it = children.constFind(id); it != children.cend() && it.key() == id; ++it) {
        TREEITEM *holder = it.value();
        if (!holder || !holder->Record || !TakesEntry(*holder->Record, mode, level))
            continue;
        const tagNTDIR &r = *holder->Record;
        const int taken = int(items.size()) + 1;
        // Moves the bar for the first item and then for every twentieth: 45 items give steps at 1,
        // 20 and 40.
        if (taken == 1 || taken % 20 == 0)
            progress.Step(taken);
        // The view elides the name when it paints the item (MyListWidget).
        const QString name = r.Name.left(255);
        QIcon picture;
        QString aux;
        const bool folder = (r.Flags & FolderFlag) != 0;
        if (folder) {
            picture = folderIcon;
        } else {
            QIcon kind = KindIcons::GetKindIcon(name, r.Flags, r.Deleted, r.Category);
            if (kind.isNull())
                kind = KindIcons::Picture(KindIcons::File);
            if (listView) {
                // Copies of one icon share a cache key, so files of the same kind draw their
                // square once. An icon made anew each time would only miss here and be drawn
                // again.
                auto done = rendered.find(kind.cacheKey());
                if (done == rendered.end())
                    done = rendered.insert(kind.cacheKey(), QIcon(FilledSquare(kind, layout.Picture)));
                picture = *done;
            }
            aux = extensions.Of(name);
        }
        const bool byList = mode == 2;
        // The file list links entries by TypeId and ListId, the other modes by ParentId and Id.
        // GetId is compared with the remembered selection further down. The item belongs to no
        // list until addItem takes it over.
        auto *item = new ImageItem(layout.Picture, layout.Picture, name, aux, r.Flags, r.Deleted, folder ? 1 : 0,
                                   byList ? r.TypeId : r.ParentId, byList ? r.ListId : r.Id, picture, name,
                                   nullptr);
        // The check state is read for the current mode, so one entry can be checked in one list
        // and not in another.
        const quint8 s = EntryLookup::ModeStateValue(r, mode);
        item->FirstCheckState = qint8(CheckCodes::FromEntryState(s));
        item->CheckCode = quint32(CheckCodes::CodeFromEntryState(s));
        item->WhiteBackground = true;
        if (listView)
            item->SizeHint = layout.ItemSize;
        items.append(item);
    }
    // Painting is held back while the items go in, so the list is redrawn once and not per item.
    list->setUpdatesEnabled(false);
    for (ImageItem *item : std::as_const(items))
        list->addItem(item);
    list->setMovement(QListView::Static);
    list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    if (layout.Spacing >= 0)
        list->setSpacing(layout.Spacing);
    list->setWrapping(true);
    list->setUpdatesEnabled(true);
    progress.Hide();

    if (m_ctx.State.ThumbViewActive && m_ctx.Pane.ZoomSlider) {
        m_ctx.Pane.ZoomSlider->setValue(1);
        ResultsViewContext::Show(m_ctx.Pane.ZoomSlider, true);
        ResultsViewContext::Show(m_ctx.Pane.ZoomOutIcon, true);
        ResultsViewContext::Show(m_ctx.Pane.ZoomInIcon, true);
    }
    m_ctx.SetViewButtonsEnabled(true);
    // The two Recover buttons are not disabled in this method, but LeftTreeModes::Prepare disables
    // one of them before it calls here.
    for (QAbstractButton *b : {m_ctx.Pane.PreferencesButton, m_ctx.Pane.BackButton, m_ctx.Pane.RecoverToolButton,
                               m_ctx.Pane.RecoverButton})
        ResultsViewContext::Enable(b, true);

    if (m_ctx.State.ThumbViewActive) {
        list->scrollToTop();
    } else if (m_ctx.State.ColumnViewActive) {
        // Keeps the earlier selection if that entry is among the new items, otherwise takes the
        // first row. An empty list selects nothing.
        QListWidgetItem *pick = nullptr;
        for (int row = 0; row < list->count() && !pick; ++row) {
            ImageItem *candidate = ImageItem::From(list->item(row));
            if (candidate && candidate->GetId() == m_ctx.State.SelectedRightId)
                pick = candidate;
        }
        if (!pick && list->count() > 0)
            pick = list->item(0);
        if (pick) {
            list->setCurrentItem(pick);
            pick->setSelected(true);
            list->scrollToItem(pick);
        }
        if (DetailsViewBuilder::IsGroupId(id) && m_ctx.Pane.PreviewPicture) {
            m_ctx.Pane.PreviewPicture->setPixmap(QPixmap(QString::fromLatin1(KindIcons::ClickToPreview)));
            m_ctx.Pane.PreviewPicture->show();
        }
    }
    m_ctx.Busy.ResultsViewFilling = false;
    // Runs once control is back in the event loop, after the flag is down. The list is the context
    // object, so the call is dropped if the list is destroyed first.
    if (m_ctx.State.ThumbViewActive && ShowThumbPreview() && m_ctx.Hooks.StartThumbnailWork)
        QTimer::singleShot(0, list, m_ctx.Hooks.StartThumbnailWork);
}
