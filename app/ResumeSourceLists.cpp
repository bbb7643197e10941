/*
 * Keeps two trees of possible sources and turns a row into the current choice. Loading, adding,
 * removing and switching lists all end in the same two click handlers, or in ClearChoice when no
 * row is left to choose. A click handler reads the row's hidden columns, opens or reads the file
 * again, writes the details pane and reports through ChoiceChanged; for an image or volume that
 * opens, SourceChosen comes first. Opening an image replaces the contents of the shared device
 * list, so merely choosing such a row changes what that list holds.
 */
#include "app/ResumeSourceLists.h"

#include "app/ImageScanSource.h"
#include "recover/ScanInfoReader.h"
#include "resume/SavedScanSource.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileDialog>
#include <QFontMetrics>
#include <QHeaderView>
#include <QMessageBox>
#include <QSettings>
#include <QTextCursor>
#include <QTextEdit>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>

namespace {

// Qt finds a translation by context and source text together; under another context the lookup
// would miss and the untranslated text would show.
const char kContext[] = "ResumeRecoveryWindow";

QString Tr(const char *text)
{
    return QCoreApplication::translate(kContext, text);
}

QFont RowFont()
{
    return QFont(QStringLiteral("Lucida Grande"), 11);
}

// Visits children as well as top-level rows, so a selected volume under an image is found too.
// Null when nothing is selected.
QTreeWidgetItem *FirstSelected(QTreeWidget *tree)
{
    for (QTreeWidgetItemIterator it(tree); *it; ++it)
        if ((*it)->isSelected())
            return *it;
    return nullptr;
}

bool HasRows(const QTreeWidget *tree)
{
    return tree->topLevelItemCount() > 0;
}

} // namespace

// The widgets and the device list are only referred to, so they must stay alive while this object
// is in use. The default reader is set here, so saved scans can be checked before
// SetScanFileReader is called.
ResumeSourceLists::ResumeSourceLists(QTreeWidget *imageTree, QTreeWidget *savedScanTree, QTextEdit *details,
                                     QWidget *window, DeviceList &devices)
    : QObject(window), m_imageTree(imageTree), m_scanTree(savedScanTree), m_details(details), m_window(window),
      m_devices(devices), m_scanReader(ScanInfoFiles())
{
    connect(m_imageTree, &QTreeWidget::itemClicked, this, &ResumeSourceLists::OnImageClicked);
    connect(m_scanTree, &QTreeWidget::itemClicked, this, &ResumeSourceLists::OnSaveScanClicked);
    connect(m_imageTree, &QTreeWidget::itemDoubleClicked, this, &ResumeSourceLists::OnItemDoubleClicked);
    connect(m_scanTree, &QTreeWidget::itemDoubleClicked, this, &ResumeSourceLists::OnItemDoubleClicked);
}

// A null summary asks only whether the file can be read. The function captures nothing, so it does
// not depend on the life of any ResumeSourceLists object.
ResumeSourceLists::ScanFileReader ResumeSourceLists::ScanInfoFiles()
{
    return [](const QString &path, SavedScanSummary *summary) {
        const ScanInfoSummary s = ScanInfoReader::ReadSummary(path);
        if (!s.IsOk())
            return false;
        // An image source is named by its file, any other by its display name.
        if (summary)
            *summary = {SavedScanSource::IsImageSource(s.Source) ? s.Source.DevicePath : s.SourceName(), s.SaveTime};
        return true;
    };
}

void ResumeSourceLists::SetUpTrees(QTreeWidget *imageTree, QTreeWidget *savedScanTree)
{
    // The columns hold name, start sector, size, kind, path and, for images only, the file system
    // tag. The hidden ones are the row's data: the click handlers read sector, kind and path back
    // from columns 1, 3 and 4, so the numbering here, in AddRow and in the handlers must stay the
    // same.
    imageTree->setColumnCount(6);
    savedScanTree->setColumnCount(5);
    for (QTreeWidget *tree : {imageTree, savedScanTree}) {
        tree->setHeaderHidden(true);
        tree->setSelectionMode(QAbstractItemView::SingleSelection);
        // Only images have child rows, so only their tree needs the expand arrows.
        tree->setRootIsDecorated(tree == imageTree);
        for (int c = 0; c < tree->columnCount(); ++c)
            tree->setColumnHidden(c, !(c == 0 || c == 2 || (c == 5 && tree == imageTree)));
        // With the last section no longer stretching, the name column alone takes up the spare
        // width.
        tree->header()->setStretchLastSection(false);
        tree->header()->setSectionResizeMode(0, QHeaderView::Stretch);
    }
}

// ---------------------------------------------------------------- rows

QTreeWidgetItem *ResumeSourceLists::AddRow(QTreeWidget *tree, QTreeWidgetItem *parent, const ResumeListRow &row)
{
    // Constructing the item with a parent or a tree inserts it there and hands over its ownership,
    // so nothing here deletes it.
    auto *item = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(tree);
    item->setText(0, row.Name);
    item->setText(1, row.StartSector);
    item->setText(2, row.SizeText);
    // Stored as a decimal number because the handlers read it back with toInt and compare it with
    // the row kinds.
    item->setText(3, QString::number(row.Kind));
    item->setText(4, row.Path);
    const bool volume = row.Kind == ImageFileCheck::ImageVolumeRow;
    if (volume)
        item->setText(5, row.FsTag);
    for (int c = 0; c < (volume ? 6 : 4); ++c)
        item->setFont(c, RowFont());
    if (volume) {
        item->setIcon(0, QIcon(QStringLiteral(":/images/Resources/img_Volume.png")));
        item->setSizeHint(0, QSize(30, 30));
        item->setSizeHint(1, QSize(30, 30));
        tree->setIconSize(QSize(25, 25));
    } else {
        const bool scan = row.Kind == ImageFileCheck::SavedScanRow;
        item->setIcon(0, QIcon(scan ? QStringLiteral(":/images/img_ScanFileInfo.png")
                                    : QStringLiteral(":/images/img_ImageIcn.png")));
        // Tall enough for both lines of the name: the file, then its folder.
        const int twoLines = 2 * QFontMetrics(RowFont()).lineSpacing() + 8;
        // With a line spacing of 14 the two lines need 36, so the minimum of 40 applies; with 18
        // they need 44 and the row grows to that.
        item->setSizeHint(0, QSize(40, qMax(40, twoLines)));
        item->setToolTip(0, row.Path);
        tree->setIconSize(QSize(24, 24));
    }
    return item;
}

// The volumes are added before the row is chosen, so the tree is complete when the choice is
// reported.
void ResumeSourceLists::AddImageRow(const ResumeListRow &row, bool choose)
{
    QTreeWidgetItem *item = AddRow(m_imageTree, nullptr, row);
    for (const ResumeListRow &child : row.Children)
        AddRow(m_imageTree, item, child);
    if (!row.Children.isEmpty())
        item->setExpanded(true);
    if (!choose)
        return;
    m_imageTree->setCurrentItem(item); // selected, and where the arrow keys go on from
    // Setting the current item does not emit itemClicked, so the handler is called directly;
    // without this the row would be highlighted but not chosen.
    OnImageClicked(item, 0);
}

void ResumeSourceLists::AddSavedScanRow(const ResumeListRow &row, bool choose)
{
    QTreeWidgetItem *item = AddRow(m_scanTree, nullptr, row);
    if (!choose)
        return;
    m_scanTree->setCurrentItem(item);
    OnSaveScanClicked(item, 0);
}

ResumeSourceLists::Panels ResumeSourceLists::LoadLists(QSettings &settings)
{
    m_imageTree->clear();
    m_scanTree->clear();
    // Only validity matters while listing, hence the null summary. With no reader set, each file
    // put to this check is refused.
    const ResumeListRows::ScanFileCheck check = [this](const QString &path) {
        return m_scanReader && m_scanReader(path, nullptr);
    };
    const ResumeListRows::Lists lists = ResumeListRows::Load(settings, check);
    // One flag serves both loops, so at most one row is chosen: the first image, or the first
    // saved scan when there are no images. With no images and two scans, the first scan is chosen
    // and SavedScans is returned.
    bool first = true;
    for (const ResumeListRow &row : lists.Images) {
        AddImageRow(row, first);
        first = false;
    }
    for (const ResumeListRow &row : lists.SavedScans) {
        AddSavedScanRow(row, first);
        first = false;
    }
    if (!lists.Images.isEmpty())
        return Panels::Images;
    return lists.SavedScans.isEmpty() ? Panels::NoneOpen : Panels::SavedScans;
}

void ResumeSourceLists::FollowOpenList(Panels open)
{
    QTreeWidget *shown = open == Panels::Images ? m_imageTree : open == Panels::SavedScans ? m_scanTree : nullptr;
    // The list that shows keeps its selection, so reopening it can return to the row selected
    // there; the others are cleared so that no hidden row stays selected.
    for (QTreeWidget *tree : {m_imageTree, m_scanTree})
        if (tree != shown)
            tree->clearSelection();
    QTreeWidgetItem *row = shown ? FirstSelected(shown) : nullptr;
    // On an empty list this gives null too, which then counts as no choice, just as with both
    // lists closed.
    if (!row && shown)
        row = shown->topLevelItem(0);
    if (!row) {
        // The remembered values are reset before the signal, so a receiver that asks for them
        // during ClearChoice sees no source.
        m_selectedPath.clear();
        m_selectedKind = 0;
        m_selectedDevice = 0;
        ClearChoice();
        return;
    }
    shown->setCurrentItem(row); // selected, and where the arrow keys go on from
    if (shown == m_imageTree)
        OnImageClicked(row, 0);
    else
        OnSaveScanClicked(row, 0);
}

// Compares the path column of the rows in both trees, volumes included, as exact text.
bool ResumeSourceLists::AlreadyAdded(const QString &path) const
{
    for (QTreeWidget *tree : {m_imageTree, m_scanTree})
        for (QTreeWidgetItemIterator it(tree); *it; ++it)
            if ((*it)->text(4) == path)
                return true;
    return false;
}

void ResumeSourceLists::DeselectAll()
{
    m_imageTree->clearSelection();
    m_scanTree->clearSelection();
}

void ResumeSourceLists::ClearChoice()
{
    m_details->clear();
    emit ChoiceCleared();
}

// ---------------------------------------------------------------- add and remove

void ResumeSourceLists::OnAdd()
{
    const QString path = QFileDialog::getOpenFileName(m_window, Tr("Open File"), QDir::homePath());
    if (!path.isEmpty())
        AddFile(path);
}

void ResumeSourceLists::AddFile(const QString &path)
{
    // A cancelled or repeated pick leaves the selection, the details and the current choice as
    // they were.
    if (path.isEmpty() || AlreadyAdded(path))
        return;
    DeselectAll();
    // The suffix decides which check a file gets: ".dmg" in any letter case is tested as an image,
    // and another name is tested as a saved scan.
    if (path.endsWith(QLatin1String(".dmg"), Qt::CaseInsensitive)) {
        if (!CheckValidImage(path)) {
            // CheckValidImage has already told the user why, so only the choice is cleared here.
            ClearChoice();
            return;
        }
        const ImageFileCheck::ListKind kind = ImageFileCheck::ImageListKind(path);
        if (kind == ImageFileCheck::NoRow) {
            // Ours, but no image the window can scan (".DMG", an optical or
            // iPod image): say so rather than add nothing in silence.
            Warn(Tr("\nUndefined Image Format."));
            ClearChoice();
            return;
        }
        AddImageRow(ResumeListRows::ImageRow(path, kind), true);
        return;
    }
    // The same reader is asked again when the new row is chosen, then with a summary to fill for
    // the details.
    if (m_scanReader && m_scanReader(path, nullptr)) {
        AddSavedScanRow(ResumeListRows::SavedScanRow(path), true);
        return;
    }
    DeselectAll();
    const QString text = Tr("It is not a valid scan file.") + QLatin1Char('\n')
                         + Tr("Please select a valid scan file or Image that is created by Vantrel Pelorix Dirud "
                              "Orezidev.");
    Warn(text, Tr("Vantrel Pelorix Dirud Orezidev"));
    ClearChoice();
}

bool ResumeSourceLists::CheckValidImage(const QString &path)
{
    switch (ImageFileCheck::Check(path)) {
    case ImageFileCheck::Verdict::Accepted:
        return true;
    case ImageFileCheck::Verdict::Unopenable:
        Warn(Tr("\nUndefined Image Format."));
        return false;
    case ImageFileCheck::Verdict::NotOurs:
        Warn(Tr("\nImage is not created by Vantrel Pelorix Dirud Orezidev"));
        return false;
    }
    return false;
}

// Taking an item out of the tree passes its ownership to the caller, so it is deleted here, along
// with any children. The row pointer must not be used afterwards.
void ResumeSourceLists::TakeFromList(QTreeWidget *tree, QTreeWidgetItem *row)
{
    if (QTreeWidgetItem *parent = row->parent())
        delete parent->takeChild(parent->indexOfChild(row));
    else
        delete tree->takeTopLevelItem(tree->indexOfTopLevelItem(row));
}

void ResumeSourceLists::OnRemove()
{
    if (QTreeWidgetItem *row = FirstSelected(m_imageTree))
        TakeFromList(m_imageTree, row);
    if (QTreeWidgetItem *row = FirstSelected(m_scanTree))
        TakeFromList(m_scanTree, row);
    // Removing a row can move the selection to a neighbour. The trees are therefore searched
    // again, and a row now selected becomes the choice through its click handler, so details and
    // buttons follow it.
    if (HasRows(m_imageTree) || HasRows(m_scanTree)) {
        if (QTreeWidgetItem *row = FirstSelected(m_imageTree)) {
            OnImageClicked(row, 0);
            return;
        }
        if (QTreeWidgetItem *row = FirstSelected(m_scanTree)) {
            OnSaveScanClicked(row, 0);
            return;
        }
    }
    ClearChoice();
}

// ---------------------------------------------------------------- choosing a row

void ResumeSourceLists::OnImageClicked(QTreeWidgetItem *row, int)
{
    // Each handler clears the other tree, so the two lists together act as one single selection.
    m_scanTree->clearSelection();
    if (!row)
        return;
    m_selectedPath = row->text(4);
    m_selectedKind = row->text(3).toInt();
    const bool volume = m_selectedKind == ImageFileCheck::ImageVolumeRow;
    // The range test relies on the image kinds lying together in the enum, from VolumeImageRow to
    // ImageVolumeRow. A row outside it can be removed but not continued with.
    if (m_selectedKind < ImageFileCheck::VolumeImageRow || m_selectedKind > ImageFileCheck::ImageVolumeRow) {
        m_details->clear();
        emit ChoiceChanged(m_selectedPath, m_selectedKind, false, true, false);
        return;
    }
    // The start sector tells apart the volumes of one image, since it is looked up together with
    // the path.
    const bool chosen = volume ? ShowImageVolumeDetails(m_selectedPath, row->text(1).toULongLong())
                               : ShowImageDetails(m_selectedPath);
    // A refused image leaves no source behind: Continue is not offered, and
    // the pane describes nothing (neither it nor the row chosen before).
    if (!chosen) {
        m_selectedDevice = 0;
        m_details->clear();
    }
    // Sent after SourceChosen, so the range is known before Continue is offered. Remove is offered
    // for a whole image but not for a volume inside it.
    emit ChoiceChanged(m_selectedPath, m_selectedKind, chosen, !volume, true);
}

void ResumeSourceLists::OnSaveScanClicked(QTreeWidgetItem *row, int)
{
    m_imageTree->clearSelection();
    if (!row)
        return;
    m_selectedPath = row->text(4);
    m_selectedKind = row->text(3).toInt();
    // The kind is tested first, so the file is read only for a saved scan row. A scan that can no
    // longer be read gives no Continue but can still be removed.
    const bool chosen = m_selectedKind == ImageFileCheck::SavedScanRow && ShowScanFileDetails(m_selectedPath);
    if (!chosen)
        m_details->clear(); // nothing chosen: nothing described
    emit ChoiceChanged(m_selectedPath, m_selectedKind, chosen, true, false);
}

void ResumeSourceLists::OnItemDoubleClicked(QTreeWidgetItem *row, int column)
{
    if (!row)
        return;
    const int kind = row->text(3).toInt();
    // The row is chosen again before Continue is requested, so the request follows the choice it
    // refers to. A row of an unknown kind does neither.
    if (kind == ImageFileCheck::SavedScanRow)
        OnSaveScanClicked(row, column);
    else if (kind >= ImageFileCheck::VolumeImageRow && kind <= ImageFileCheck::ImageVolumeRow)
        OnImageClicked(row, column);
    else
        return;
    emit ContinueRequested();
}

void ResumeSourceLists::ShowInfo()
{
    QTreeWidgetItem *row = FirstSelected(m_imageTree);
    if (!row)
        row = FirstSelected(m_scanTree);
    if (!row)
        return;
    // Updates only the remembered path and kind, from the image list first; no signal is sent and
    // the details stay as they are.
    m_selectedPath = row->text(4);
    m_selectedKind = row->text(3).toInt();
}

// ---------------------------------------------------------------- details

void ResumeSourceLists::Warn(const QString &text, const QString &title)
{
    const QString caption = title.isEmpty() ? Tr("Vantrel Pelorix") : title;
    // The argument order differs: Warn takes the text first, while the warner takes the title
    // first. A warner that is set replaces the box entirely.
    if (m_warn)
        m_warn(caption, text);
    else
        QMessageBox(QMessageBox::Warning, caption, text, QMessageBox::Ok, m_window).exec();
}

VolumeRef ResumeSourceLists::OpenImage(const QString &path, ImageScanSource::Listing listing)
{
    // This replaces the records in the device list, so a number or record taken from it earlier
    // must not be relied on after this call.
    const ImageScanSource::Result opened = ImageScanSource::ReplaceDeviceList(m_devices, path, listing, kContext);
    if (opened.Outcome == DiskImageOpener::Outcome::Accepted)
        return opened.Image;
    Warn(opened.Outcome == DiskImageOpener::Outcome::ForeignImage
             ? Tr("\nImage is not created by Vantrel Pelorix Dirud Orezidev")
             : Tr("\nUndefined Image Format."));
    return nullptr;
}

bool ResumeSourceLists::ShowImageDetails(const QString &path)
{
    if (path.isEmpty())
        return false;
    const VolumeRef image = OpenImage(path, ImageScanSource::Listing::ImageOnly);
    if (!image)
        return false;
    m_selectedDevice = image->DeviceNumber;
    // Written before the range is read; if that fails, the false result makes OnImageClicked empty
    // the pane and reset the device number.
    WritePane(ResumeDetailsText::ImageDetails(*image, m_language));
    quint64 end = 0;
    if (!ImageScanSource::ImageRange(path, &end)) {
        // Gone or changed since it was listed: said so, and no source is left.
        const QString caption = Tr("VantrelPelorix");
        const QString text = Tr("\nUnable to open Image File");
        if (m_warn)
            m_warn(caption, text);
        else
            QMessageBox(QMessageBox::Critical, caption, text, QMessageBox::Ok).exec();
        return false;
    }
    // A whole image is scanned from sector 0; an end of 1000 covers sectors 0 to 999.
    emit SourceChosen(m_selectedDevice, 0, end);
    return true;
}

bool ResumeSourceLists::ShowImageVolumeDetails(const QString &path, quint64 startSector)
{
    // The image must be opened with its volumes first, because FindVolume searches the device list
    // that this call fills.
    if (!OpenImage(path, ImageScanSource::Listing::WithVolumes))
        return false;
    // Reset before the lookup, so a volume that is not found leaves no earlier record as the
    // source.
    m_selectedDevice = 0;
    const VolumeRef volume = ImageScanSource::FindVolume(m_devices, path, startSector);
    if (!volume)
        return false;
    m_selectedDevice = volume->DeviceNumber;
    WritePane(ResumeDetailsText::VolumeDetails(*volume, m_language));
    // A volume starting at sector 2048 with 1000 sectors gives the range 2048 to 3048, its last
    // sector being 3047.
    emit SourceChosen(m_selectedDevice, volume->StartSector, volume->StartSector + volume->SectorCount);
    return true;
}

bool ResumeSourceLists::ShowScanFileDetails(const QString &path)
{
    SavedScanSummary summary;
    // The file is read again at each choice, so one that has gone or changed since it was listed
    // is refused, without a warning. No SourceChosen follows, since a saved scan sets no sector
    // range here.
    if (!m_scanReader || !m_scanReader(path, &summary))
        return false;
    WritePane(ResumeDetailsText::ScanFileDetails(path, summary.SourceName, summary.SaveTime, m_language));
    return true;
}

void ResumeSourceLists::WritePane(const ResumeDetailsText::Pane &pane)
{
    QTextCharFormat regular;
    regular.setFont(RowFont());
    // The title starts from the row font and changes only size and weight, so both texts keep the
    // same typeface.
    QTextCharFormat title = regular;
    title.setFontPointSize(pane.TitlePointSize);
    title.setFontWeight(QFont::Bold);

    m_details->clear();
    QTextCursor cursor(m_details->document());
    cursor.movePosition(QTextCursor::Start);
    QTextBlockFormat block = cursor.blockFormat();
    block.setAlignment(Qt::AlignLeft);
    cursor.setBlockFormat(block);
    cursor.insertText(pane.Title, title);
    for (const ResumeDetailsText::Line &line : pane.Lines) {
        // The block is opened before each line rather than after it, so the title stays in the
        // first paragraph and no empty one is left at the end. New blocks take over the left
        // alignment set above.
        cursor.insertBlock();
        cursor.insertText(line.Label + line.Spacing, regular);
        cursor.insertText(line.Value, regular);
    }
}
