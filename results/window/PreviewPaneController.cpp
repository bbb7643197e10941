/*
 * Decides which picture the results window's pane and thumbnail cells show, asks a worker for it,
 * and places the answer. Selection, first-picture and thumbnail requests are built from records
 * copied out of the store under its lock, after RefreshSource has pointed the engine at the scan's
 * volume. Each of these takes a number from one shared counter. The answer brings that number back
 * through a queued signal, and it is dropped when it is no longer the current one of its kind.
 * Running previews carry no number.
 */
#include "results/window/PreviewPaneController.h"

#include "preview/PhotoTypes.h"
#include "preview/PreviewEngine.h"
#include "preview/PreviewRules.h"
#include "preview/QConvertImageThread.h"
#include "preview/QPreviewThread.h"
#include "results/model/TREEITEM.h"
#include "results/views/DetailsColumn.h"
#include "results/views/ImageItem.h"
#include "results/views/ListViewBuilder.h"
#include "results/views/MyListWidget.h"
#include "results/views/MyRightTreeWidget.h"
#include "results/views/ResultsViewState.h"
#include "results/window/GlobalApp.h"
#include "scan/ScanSession.h"
#include "widgets/InfoSettingsStore.h"

#include <QLabel>
#include <QListWidget>
#include <QPainter>
#include <QPixmap>
#include <QSettings>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>

#include <utility>

namespace {

// Side used by ThumbSize for a dimension the view state has not set.
constexpr int DefaultThumbSide = 62;

QSize PaneBound()
{
    return {PreviewRules::PaneWidth, PreviewRules::PaneHeight};
}

// The picture with a line of words on a dark band over its foot.
QImage WithCaption(const QImage &picture, const QString &caption)
{
    // QPainter cannot paint on indexed images, so the picture is converted first; the caller's
    // image stays unchanged.
    QImage out = picture.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&out);
    QFont font = painter.font();
    font.setPixelSize(11);
    painter.setFont(font);
    const int band = painter.fontMetrics().height() + 6;
    // The band is clamped to the picture. With a band of 20, a picture 100 pixels high gets it on
    // rows 80 to 99, and one 12 pixels high is covered whole.
    const QRect foot(0, qMax(0, out.height() - band), out.width(), qMin(band, out.height()));
    painter.fillRect(foot, QColor(0, 0, 0, 170));
    painter.setPen(Qt::white);
    painter.drawText(foot.adjusted(4, 0, -4, 0), Qt::AlignCenter | Qt::TextWordWrap, caption);
    return out;
}

// A thumbnail of exactly the cell's icon size: the picture, aspect kept,
// centred on a clear square.
QIcon ThumbnailIcon(const QImage &image, const QSize &size)
{
    QImage canvas(size, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds undefined pixels, which would show around a picture smaller than the
    // cell.
    canvas.fill(Qt::transparent);
    // boundedTo takes the smaller of each dimension, so it equals the image's size only when the
    // picture fits both ways. For a 62x62 cell, a 40x30 picture is kept and drawn at 11,16, while
    // a 124x62 one shrinks to 62x31 and is drawn at 0,15. Small pictures are never enlarged.
    const QImage fitted = image.size().boundedTo(size) == image.size()
                              ? image
                              : image.scaled(size, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    QPainter painter(&canvas);
    painter.drawImage((size.width() - fitted.width()) / 2, (size.height() - fitted.height()) / 2, fitted);
    painter.end();
    return QIcon(QPixmap::fromImage(canvas));
}

} // namespace

// The initializers run in the order the members are declared: the engine is built from *m_fs and
// the worker from *m_engine, so that order must be kept. fs is dereferenced here and must not be
// null.
PreviewPaneController::PreviewPaneController(ScanSession &session, GlobalApp &app, ResultsViewState &view,
                                             std::shared_ptr<DestinationFs> fs,
                                             std::shared_ptr<const CameraRawDecoder> raw, const Widgets &widgets,
                                             QObject *parent)
    : QObject(parent)
    , m_session(session)
    , m_app(app)
    , m_view(view)
    , m_widgets(widgets)
    , m_fs(std::move(fs))
    , m_engine(std::make_unique<PreviewEngine>(*m_fs, session.WorkFolder(), std::move(raw)))
    , m_worker(new QPreviewThread(*m_engine, this))
    , m_deferral(new QConvertImageThread(this))
{
    // Queued, so the slots run from the GUI thread's event loop wherever the worker emits. An
    // answer can therefore still be waiting in the queue after its request was replaced, which is
    // why the slots compare tickets.
    connect(m_worker, &QPreviewThread::SelectionReady, this, &PreviewPaneController::OnSelectionReady,
            Qt::QueuedConnection);
    connect(m_worker, &QPreviewThread::FirstPictureReady, this, &PreviewPaneController::OnFirstPictureReady,
            Qt::QueuedConnection);
    connect(m_worker, &QPreviewThread::ThumbnailReady, this, &PreviewPaneController::OnThumbnailReady,
            Qt::QueuedConnection);
    connect(m_deferral, &QConvertImageThread::ConvertImage, this, &PreviewPaneController::ThumbnailPass);
}

PreviewPaneController::~PreviewPaneController()
{
    // Members are destroyed before QObject deletes its children, so the worker has to be stopped
    // here, while the engine it was given still exists.
    Stop();
}

void PreviewPaneController::Stop()
{
    m_worker->Stop();
}

bool PreviewPaneController::ReadSetting(const char *key)
{
    // The store is opened on each call, so a changed setting takes effect with the next request.
    const QSettings settings = InfoSettingsStore::Open();
    return settings.value(QLatin1String(key), false).toBool();
}

void PreviewPaneController::ResetForScan()
{
    m_worker->CancelPending();
    // Tickets are incremented before use and so start at 1: 0 matches no request, and answers
    // already queued are dropped. m_ticket itself keeps counting, because restarting it could let
    // an old answer match a new request.
    m_selectionTicket = m_firstTicket = m_thumbTicket = 0;
    m_thumbRows.clear();
    m_firstNames.clear();
    m_firstShown = nullptr;
    m_shownId = 0;
}

void PreviewPaneController::RefreshSource()
{
    const VolumeRef volume = m_session.Volume();
    if (!volume) {
        // A default-made source replaces that of the scan shown before.
        m_engine->SetSource(PreviewSource());
        return;
    }
    m_engine->SetSource(PreviewSource::FromVolume(*volume, m_app.OpticalMedia, m_session.FilesOf(volume->FsClass),
                                                  nullptr));
}

bool PreviewPaneController::FileSystemFinds() const
{
    const VolumeRef volume = m_session.Volume();
    // Without a volume this yields HfsPlusOrNone, so the answer is false and the finds are handled
    // as sector-run ones.
    const FsClassCode fs = volume ? volume->FsClass : FsClassCode::HfsPlusOrNone;
    return fs == FsClassCode::Fat || fs == FsClassCode::ExFat || fs == FsClassCode::Ntfs;
}

std::optional<tagNTDIR> PreviewPaneController::RecordOf(qint64 id) const
{
    ResultStore &store = m_session.Store();
    QMutexLocker lock(&store.ModelMutex);
    const TREEITEM *item = store.ItemHash.value(id, nullptr);
    if (!item)
        return std::nullopt;
    // Copied while the lock is held, since callers go on using the record after it is released. An
    // id that is not in the store has already returned nullopt.
    return *item->Record;
}

QStringList PreviewPaneController::UserTypes() const
{
    ResultStore &store = m_session.Store();
    QMutexLocker lock(&store.ModelMutex);
    QStringList out;
    // The names are collected under the lock and returned as a copy, so Classify runs without
    // holding it. Headers with a nonzero ExactSize are left out.
    for (const std::shared_ptr<USERHEADER> &h : std::as_const(store.HeaderList))
        if (h && h->ExactSize == 0)
            out << h->TypeName;
    return out;
}

// The three outputs are written only when the result is true; otherwise they keep the caller's
// values.
bool PreviewPaneController::SelectedItem(bool fromColumnView, QString *name, qint64 *id, bool *isFile) const
{
    if (fromColumnView || !m_view.DetailsViewActive) {
        if (!m_view.ColumnViewActive || !m_widgets.List)
            return false;
        // With several rows selected, the lowest row number wins.
        for (int row = 0; row < m_widgets.List->count(); ++row) {
            const ImageItem *item = ImageItem::From(m_widgets.List->item(row));
            if (!item || !item->isSelected())
                continue;
            *name = item->GetFileName();
            *id = item->GetId();
            *isFile = (item->GetFlags() & EntryFlags::File) != 0;
            return true;
        }
        return false;
    }
    const QList<QTreeWidgetItem *> selected = m_widgets.Details ? m_widgets.Details->selectedItems()
                                                                : QList<QTreeWidgetItem *>();
    if (selected.isEmpty() || !selected.first())
        return false;
    const QTreeWidgetItem *row = selected.first();
    *name = row->text(DetailsColumn::Name);
    *id = row->text(DetailsColumn::Id).toLongLong();
    // The store's record says whether this is a file. Only when the id is not found there does the
    // row's Kind text decide, and a text containing "Folder" in any letter case then means it is
    // not.
    const std::optional<tagNTDIR> record = RecordOf(*id);
    *isFile = record ? record->IsFile()
                     : !row->text(DetailsColumn::Kind).contains(QLatin1String("Folder"), Qt::CaseInsensitive);
    return true;
}

bool PreviewPaneController::UserSelected(bool fromColumnView) const
{
    if (fromColumnView || !m_view.DetailsViewActive) {
        // The cast gives null for a missing list or one of another class, and its selections then
        // count as made by the program.
        const auto *list = qobject_cast<const MyListWidget *>(m_widgets.List);
        return list && list->InUserInput();
    }
    const auto *details = qobject_cast<const MyRightTreeWidget *>(m_widgets.Details);
    return details && details->InUserInput();
}

// Only equality matters to the caller: the same count at two moments means no press came between
// them. A view of another class reports 0.
quint64 PreviewPaneController::PressCount(bool fromColumnView) const
{
    if (fromColumnView || !m_view.DetailsViewActive) {
        const auto *list = qobject_cast<const MyListWidget *>(m_widgets.List);
        return list ? list->PressCount() : 0;
    }
    const auto *details = qobject_cast<const MyRightTreeWidget *>(m_widgets.Details);
    return details ? details->PressCount() : 0;
}

void PreviewPaneController::StopQuickPreview()
{
    if (StopMedia)
        StopMedia();
}

void PreviewPaneController::ShowClickHint()
{
    m_shownId = 0;
    // A tooltip left from a captioned picture would otherwise describe what is no longer shown.
    if (m_widgets.Picture)
        m_widgets.Picture->setToolTip(QString());
    if (ShowClickToPreview) {
        ShowClickToPreview();
        return;
    }
    if (m_widgets.Picture) {
        m_widgets.Picture->setPixmap(QPixmap(QStringLiteral(":/images/img_ClickToPreview.png")));
        m_widgets.Picture->show();
    }
}

void PreviewPaneController::ShowNoPicture()
{
    m_shownId = 0;
    if (m_widgets.Picture)
        m_widgets.Picture->setToolTip(QString());
    // A plugged-in placeholder takes the place of the built-in one; PicturePlaced(0) follows in
    // both cases.
    if (ShowNoPreview) {
        ShowNoPreview();
    } else if (m_widgets.Picture) {
        m_widgets.Picture->setAlignment(Qt::AlignCenter);
        m_widgets.Picture->setPixmap(QPixmap(QStringLiteral(":/images/NoPreview.png")));
        m_widgets.Picture->show();
    }
    emit PicturePlaced(0);
}

void PreviewPaneController::PlacePicture(const QImage &image, const QString &name, bool kodakRule, qint64 id,
                                         const QString &caption)
{
    if (!m_widgets.Picture)
        return;
    // The caption is drawn after Place, so its text is not altered along with the picture. The
    // band is only one text line high, so the tooltip carries the full caption, and an empty
    // caption clears the previous tooltip.
    QImage placed = PreviewRules::Place(image, name, kodakRule);
    if (!caption.isEmpty())
        placed = WithCaption(placed, caption);
    m_widgets.Picture->setAlignment(Qt::AlignCenter);
    m_widgets.Picture->setToolTip(caption);
    m_widgets.Picture->setPixmap(QPixmap::fromImage(placed));
    m_widgets.Picture->show();
    // Set before the signal, so a slot that calls ShownId already gets the new id.
    m_shownId = id;
    emit PicturePlaced(id);
}

// Whether a row chosen in the view that sent it is previewed in the pane:
// not while a worker runs or the cover flow or thumbnails show their own
// pictures, and from the column view only while it is the view shown.
bool PreviewPaneController::PreviewsRowsOf(bool fromColumnView) const
{
    if (m_app.WorkerBusy || m_view.CoverFlowViewActive || m_view.ThumbViewActive)
        return false;
    return !fromColumnView || m_view.ColumnViewActive;
}

void PreviewPaneController::OnSelectionChange(bool fromColumnView)
{
    if (!PreviewsRowsOf(fromColumnView))
        return;
    QString name;
    qint64 id = 0;
    bool isFile = false;
    if (!SelectedItem(fromColumnView, &name, &id, &isFile)) {
        // With nothing selected, the earlier choice is forgotten, so a later click on that row is
        // not taken for a replay.
        m_userChosenId = 0;
        StopQuickPreview();
        ShowClickHint();
        m_view.SuppressMediaPreview = false;
        return;
    }
    // A selection made by the program leaves 0 here, which lets OnRowClicked treat the user's
    // first click on that row as a new choice.
    m_userChosenId = UserSelected(fromColumnView) ? id : 0;
    m_chosenAtPress = PressCount(fromColumnView);
    if (!isFile || name.isEmpty()) {
        ShowClickHint();
        // The suppression covers one handled selection, whatever kind of row it lands on. Left
        // set, it would silence the next sound or movie the user picks.
        m_view.SuppressMediaPreview = false;
        return;
    }
    const bool fileSystem = FileSystemFinds();
    const PreviewRules::Kind kind = PreviewRules::Classify(name, fileSystem, UserTypes());
    if (kind == PreviewRules::Kind::Video || kind == PreviewRules::Kind::Audio) {
        // A sound or a movie plays only when the user chose it: a row the
        // program selects (the first find after a scan, a folder just
        // opened) starts no player, which would take the next click.
        const bool suppressed = m_view.SuppressMediaPreview.exchange(false);
        // The hint goes up before the player is asked for, so it cannot cover anything
        // PreviewMedia puts in the pane.
        ShowClickHint();
        if (!suppressed && UserSelected(fromColumnView) && PreviewMedia)
            PreviewMedia(id, name, kind == PreviewRules::Kind::Video);
        return;
    }
    // From here on the row is no sound or movie, so a player started for an earlier row is
    // stopped.
    StopQuickPreview();
    m_view.SuppressMediaPreview = false;
    if (kind == PreviewRules::Kind::NoPreview) {
        ShowNoPicture();
        return;
    }
    if (m_widgets.Picture)
        m_widgets.Picture->show();
    const std::optional<tagNTDIR> record = RecordOf(id);
    // Without a record there is nothing to read. File-system finds then get the no-preview
    // placeholder, and for other scans the pane stays as it is.
    if (!record) {
        if (fileSystem)
            ShowNoPicture();
        return;
    }
    RefreshSource();
    // All kinds of request draw from this one counter, so their tickets can be compared: a first
    // picture asked for as 4 gives way to a selection asked for as 5, but not to one asked for as
    // 3.
    m_selectionTicket = ++m_ticket;
    // The answer brings back only the id, so the name that PlacePicture needs is kept here.
    m_selectionName = name;
    m_worker->RequestSelection(*record, {PaneBound(), ReadSetting("CovertThumbPreview")}, m_selectionTicket);
}

void PreviewPaneController::OnRowClicked(bool fromColumnView)
{
    if (!PreviewsRowsOf(fromColumnView))
        return;
    QString name;
    qint64 id = 0;
    bool isFile = false;
    if (!SelectedItem(fromColumnView, &name, &id, &isFile))
        return;
    // If the press count was 7 when the user chose the row, the click ending that same press still
    // finds 7 and changes nothing. A later click finds 8 and replays a sound or movie; a row of
    // another kind is left as shown.
    if (id == m_userChosenId) {
        // The press of this click chose the row: its selection showed it.
        if (PressCount(fromColumnView) == m_chosenAtPress)
            return;
        // A later click on the sound or movie the user chose plays it again.
        const PreviewRules::Kind kind = PreviewRules::Classify(name, FileSystemFinds(), UserTypes());
        if (isFile && (kind == PreviewRules::Kind::Video || kind == PreviewRules::Kind::Audio) && PreviewMedia)
            PreviewMedia(id, name, kind == PreviewRules::Kind::Video);
        return;
    }
    // The click selected nothing new: the row was chosen by the program.
    m_view.SuppressMediaPreview = false;
    // The flag has to be cleared before this call, or OnSelectionChange would take the click for a
    // suppressed selection and start no player. The call also records the row as the user's choice
    // when the view reports user input.
    OnSelectionChange(fromColumnView);
}

void PreviewPaneController::OnSelectionReady(quint64 ticket, qint64 id, QImage image, bool sourceLost,
                                             bool partlyUnread)
{
    if (ticket != m_selectionTicket)
        return; // a later selection took its place
    // What could not be read is said so, never shown as a picture of zeros
    // or passed over as a find without a preview.
    if (sourceLost || (image.isNull() && partlyUnread)) {
        // A lost source is reported even if an image came with it. Unread parts alone lead here
        // only when there is no image, since a partial picture is placed below with a caption.
        ShowUnreadable(sourceLost);
        return;
    }
    // Nothing was reported unread, so the find simply has no picture to show.
    if (image.isNull()) {
        ShowNoPicture();
        return;
    }
    PlacePicture(image, m_selectionName, !FileSystemFinds(), id,
                 partlyUnread ? tr("Part of this file could not be read.") : QString());
}

void PreviewPaneController::ShowUnreadable(bool sourceLost, bool picture)
{
    m_shownId = 0;
    if (m_widgets.Picture) {
        QLabel *pane = m_widgets.Picture;
        pane->setToolTip(QString());
        pane->setAlignment(Qt::AlignCenter);
        pane->setWordWrap(true);
        const QString said =
            picture ? (sourceLost ? tr("This picture could not be read: the disk or card stopped responding. "
                                       "Please check that it is connected.")
                                  : tr("This picture could not be read: its sectors could not be read."))
                    : (sourceLost ? tr("This file could not be read: the disk or card stopped responding. "
                                       "Please check that it is connected.")
                                  : tr("This file could not be read: its sectors could not be read."));
        // Wrapped clear of the pane's edges, however wide the pane is.
        pane->setTextFormat(Qt::RichText);
        // The text is set as rich text, so it is escaped to keep a "<" or "&" in a translation
        // from being read as markup. One arg call fills both %1 margins, and the words go in last
        // so that a percent sign in them is not taken for a place marker.
        pane->setText(QStringLiteral("<p style=\"margin-left:%1px; margin-right:%1px\">%2</p>")
                          .arg(TextMargin)
                          .arg(said.toHtmlEscaped()));
        pane->show();
    }
    emit PicturePlaced(0);
}

void PreviewPaneController::ShowMediaUnreadable(bool sourceLost)
{
    ShowUnreadable(sourceLost, false);
}

bool PreviewPaneController::ShowPreviewImage(const QList<qint64> &candidates, std::function<void(qint64 id)> shown)
{
    if (!FileSystemFinds())
        return false;
    QList<tagNTDIR> records;
    QHash<qint64, QString> names;
    for (qint64 id : candidates) {
        // The limit counts the photos accepted, not the candidates looked at, so folders and other
        // files at the front use up no tries.
        if (records.size() >= QPreviewThread::FirstPictureTries)
            break;
        const std::optional<tagNTDIR> record = RecordOf(id);
        if (!record || !record->IsFile() || !PhotoTypes::IsPhotoFileName(record->Name))
            continue;
        records << *record;
        names.insert(id, record->Name);
    }
    if (records.isEmpty())
        return false;
    RefreshSource();
    m_firstTicket = ++m_ticket;
    m_firstKodak = false;
    // Names and callback are replaced only once a request is certain, so a call that returned
    // false above leaves a pending request intact. The callback of a request replaced here is not
    // called, as its ticket no longer matches.
    m_firstNames = names;
    m_firstShown = std::move(shown);
    m_worker->RequestFirstPicture(records, {PaneBound(), ReadSetting("CovertThumbPreview")}, m_firstTicket);
    return true;
}

void PreviewPaneController::PreviewFirstItem()
{
    if (!m_widgets.Details)
        return;
    QList<tagNTDIR> candidates;
    m_firstNames.clear();
    int tried = 0;
    // Here every row looked at counts as a try, also a folder or a row without a record, so a long
    // details view is never walked to its end.
    for (QTreeWidgetItemIterator it(m_widgets.Details); *it && tried < QPreviewThread::FirstPictureTries;
         ++it, ++tried) {
        const std::optional<tagNTDIR> record = RecordOf((*it)->text(DetailsColumn::Id).toLongLong());
        if (!record || !record->IsFile())
            continue; // a folder or a lost entry: tried, and no picture
        candidates << *record;
        m_firstNames.insert(record->Id, (*it)->text(DetailsColumn::Name));
    }
    RefreshSource();
    m_firstTicket = ++m_ticket;
    m_firstKodak = true;
    // With no callback, an answer without a picture ends in ShowNoPicture.
    m_firstShown = nullptr;
    m_worker->RequestFirstPicture(candidates, {PaneBound(), ReadSetting("CovertThumbPreview")}, m_firstTicket);
}

void PreviewPaneController::OnFirstPictureReady(quint64 ticket, qint64 id, QImage image)
{
    if (ticket != m_firstTicket)
        return;
    // A row chosen since it was asked for shows its own picture: the worker
    // answers a choice first, and the first picture, coming after, neither
    // takes the pane from it nor moves the choice.
    if (m_selectionTicket > m_firstTicket) {
        m_firstShown = nullptr;
        return;
    }
    // Taken out and cleared before it is called, so it runs once at most, and a new request made
    // from inside it keeps its own callback.
    const std::function<void(qint64)> shown = std::exchange(m_firstShown, nullptr);
    if (id == 0 || image.isNull()) {
        // A file-system scan's views choose what the pane shows then.
        if (shown)
            shown(0);
        else
            ShowNoPicture();
        return;
    }
    // Placed before the callback runs, so the callback can already find the id in ShownId.
    PlacePicture(image, m_firstNames.value(id), m_firstKodak, id);
    if (shown)
        shown(id);
}

void PreviewPaneController::RequestRunningPreview(const tagNTDIR &record, const QString &typeName)
{
    // Finds of FAT, exFAT and NTFS scans come with their own source.
    if (FileSystemFinds())
        return;
    tagNTDIR copy = record;
    // A nameless find gets a name from the first entry of the type list: "JPG, JPEG" gives
    // "preview.JPG". The photo test below goes by the file name and would otherwise have nothing
    // to judge.
    if (copy.Name.isEmpty())
        copy.Name = QStringLiteral("preview.") + typeName.section(QLatin1Char(','), 0, 0).trimmed();
    if (!PhotoTypes::IsPhotoFileName(copy.Name))
        return;
    // Set on the copy only; the caller's record keeps its flags.
    copy.Flags |= EntryFlags::File;
    RefreshSource();
    m_worker->RequestPreview(copy, {PaneBound(), ReadSetting("CovertThumbPreview")});
}

void PreviewPaneController::RequestFileSystemPreview(const tagNTDIR &record,
                                                     std::shared_ptr<const FoundFileSource> files)
{
    const VolumeRef volume = m_session.Volume();
    if (!files || !volume || !FileSystemFinds() || !record.IsFile() || !PhotoTypes::IsPhotoFileName(record.Name))
        return;
    // The source travels with this request instead of going through RefreshSource, so the engine's
    // current source is not replaced. files was tested above, before it is moved from.
    QPreviewThread::Options options{PaneBound(), ReadSetting("CovertThumbPreview"), std::nullopt};
    options.Source = PreviewSource::FromVolume(*volume, m_app.OpticalMedia, std::move(files), nullptr);
    m_worker->RequestPreview(record, options);
}

QSize PreviewPaneController::ThumbSize() const
{
    // Each side falls back by itself: a stored width of 80 with a height of 0 gives 80x62.
    const int w = m_view.ThumbnailWidth > 0 ? m_view.ThumbnailWidth.load() : DefaultThumbSide;
    const int h = m_view.ThumbnailHeight > 0 ? m_view.ThumbnailHeight.load() : DefaultThumbSide;
    return {w, h};
}

void PreviewPaneController::OnThumbSliderValueUpdate(int value)
{
    if (!m_view.ThumbViewActive || !ReadSetting("ShowThumbPreview") || !m_widgets.List)
        return;
    // The slider counts from the default side: 0 gives 62x62 and 38 gives 100x100. The cells grow
    // by the same amount, so the room around the icon stays equal.
    m_view.ThumbnailWidth = value + 62;
    m_view.ThumbnailHeight = value + 62;
    for (int row = 0; row < m_widgets.List->count(); ++row)
        m_widgets.List->item(row)->setSizeHint(
            QSize(value + ListViewBuilder::ThumbCellWidth, value + ListViewBuilder::ThumbCellHeight));
    // The size recorded on the items no longer matches after a change, so the pass asks for the
    // visible thumbnails again.
    RequestThumbnailPass();
}

void PreviewPaneController::OnStepChange(int value)
{
    if (m_app.ResultsViewFilling)
        return;
    if (value != 0 && ReadSetting("ShowThumbPreview"))
        RequestThumbnailPass();
}

void PreviewPaneController::RequestThumbnailPass()
{
    // Nothing is converted here: ThumbnailPass runs when the deferral emits ConvertImage, as
    // connected in the constructor.
    m_deferral->RequestConversion();
}

void PreviewPaneController::ThumbnailPass()
{
    QListWidget *list = m_widgets.List;
    // The conditions are tested again because the view may have changed between the request and
    // this deferred call.
    if (!list || m_app.ResultsViewFilling || !m_view.ThumbViewActive)
        return;
    const QSize size = ThumbSize();
    list->setViewMode(QListView::IconMode);
    list->setIconSize(size);
    const int limit = list->viewport()->height();
    QList<tagNTDIR> records;
    m_thumbRows.clear();
    for (int row = 0; row < list->count(); ++row) {
        ImageItem *item = ImageItem::From(list->item(row));
        if (!item)
            continue;
        QString type = item->AuxText;
        if (!PhotoTypes::IsPhotoFileType(type))
            continue;
        // A thumbnail recorded at the current width or height is kept. Finds that gave no image
        // carry the same mark, so they are not asked for on every pass.
        if (item->HasThumbnail && (item->ThumbWidth == size.width() || item->ThumbHeight == size.height()))
            continue;
        const QRect rect = list->visualItemRect(item);
        // With a viewport 400 high, an item from -90 to -10 is skipped, while one from -20 to 60
        // still shows in part and is asked for.
        if (rect.top() < 0 && rect.bottom() < 0)
            continue;
        // Icons are laid out downwards, so once one starts below the viewport the later ones do
        // too.
        if (rect.top() >= limit)
            break;
        const std::optional<tagNTDIR> record = RecordOf(item->GetId());
        if (!record || !record->IsFile())
            continue;
        records << *record;
        m_thumbRows.insert(record->Id, row);
    }
    if (records.isEmpty()) {
        // No answer will come to end this pass, so its end is told at once.
        emit ThumbnailsDone();
        return;
    }
    RefreshSource();
    m_thumbTicket = ++m_ticket;
    // OnThumbnailReady lowers this once for each answer, so the worker must answer for every
    // record, failed ones included, or ThumbnailsDone is not emitted.
    m_thumbsLeft = int(records.size());
    m_worker->RequestThumbnails(records, {size, ReadSetting("CovertThumbPreview")}, m_thumbTicket);
}

void PreviewPaneController::OnThumbnailReady(quint64 ticket, qint64 id, QImage image, bool sourceLost)
{
    if (ticket != m_thumbTicket || !m_widgets.List)
        return; // a later pass asks again
    const QSize size = ThumbSize();
    // The row was noted when the pass began and may hold another find by now, so the id is
    // compared before the item is changed. An id unknown to the pass gives row -1, where the list
    // has no item.
    ImageItem *item = ImageItem::From(m_widgets.List->item(m_thumbRows.value(id, -1)));
    // A find whose source stopped answering keeps its icon and is asked
    // again by the next pass.
    if (item && item->GetId() == id && !sourceLost) {
        if (!image.isNull())
            item->setIcon(ThumbnailIcon(image, size));
        item->HasThumbnail = 1;
        item->ThumbWidth = size.width();
        item->ThumbHeight = size.height();
    }
    // Answers that placed nothing count as well, so the pass still comes to its end.
    if (--m_thumbsLeft == 0)
        emit ThumbnailsDone();
}
