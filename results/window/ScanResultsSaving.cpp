// Results window: the saving dialog and the toolbar while a save runs, and
// the check marks cleared when it ends.

#include "results/window/ScanResults.h"

#include "results/views/DetailsColumn.h"
#include "results/views/LeftColumn.h"
#include "results/window/GlobalApp.h"
#include "results/views/ImageItem.h"
#include "results/views/CheckStateBook.h"
#include "results/views/ResultsViews.h"
#include "results/window/QSavingProgress.h"
#include "results/window/ViewClasses.h"
#include "recover/QSavingFilesThread.h"
#include "scan/ScanSession.h"

#include <QIcon>
#include <QLabel>
#include <QListWidget>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidgetItemIterator>

#include <optional>

namespace {

// Writes the text "0" into the given column of each row, nested rows included, because the
// iterator walks the whole tree and not just its top level. The column is a parameter because the
// left trees and the details tree each name their own check code column.
void ResetTreeCodes(QTreeWidget *tree, int column)
{
    for (QTreeWidgetItemIterator it(tree); *it; ++it)
        (*it)->setText(column, QStringLiteral("0"));
}

// The check box is in the first column of both trees.
static_assert(int(LeftColumn::Label) == int(DetailsColumn::Name));

// Clears the check boxes of a whole tree. Partly checked rows are cleared too, since anything
// other than Qt::Unchecked counts as marked.
void UncheckTree(QTreeWidget *tree)
{
    for (QTreeWidgetItemIterator it(tree); *it; ++it) {
        // A row that never had a check state returns an invalid QVariant. It must be skipped,
        // because setCheckState would give such a row a check box. Rows already unchecked are left
        // alone as well.
        const QVariant state = (*it)->data(0, Qt::CheckStateRole);
        if (state.isValid() && state.toInt() != Qt::Unchecked)
            (*it)->setCheckState(0, Qt::Unchecked);
    }
}

} // namespace

// SaveMarkedTo calls this before it starts the saving thread, so the dialog already follows the
// thread's status when work begins. If the start fails, SaveMarkedTo undoes this with Unfollow and
// hide.
void ScanResults::PrepareSavingDialog(int count)
{
    QSavingProgress *d = SavingDialog;
    d->Follow(SavingThread ? &SavingThread->Status() : nullptr);
    d->prgBarTemp->reset();
    d->prgBarTemp->show();
    d->prgBarMain->reset();
    d->stopBtn->setEnabled(true);
    // A QProgressBar whose minimum and maximum are both 0 shows a busy animation instead of
    // progress, so a count of 0 becomes a maximum of 1.
    d->prgBarMain->setMaximum(qMax(count, 1));
    d->prgBarTemp->setMaximum(100);

    const VolumeRef volume = m_session.Volume();
    // The icon name stays empty without a volume, and for an optical disc image that is neither a
    // volume nor block storage. The label then keeps the picture it already had.
    QString icon;
    if (volume && (volume->IsVolume() || volume->MediaKind == MediaKindCode::BlockStorage))
        icon = QStringLiteral(":/images/Resources/img_DriveForResult.png");
    else if (volume && volume->IsImage() && volume->MediaKind != MediaKindCode::ImageOpticalDisc)
        icon = QStringLiteral(":/images/img_ImageIcn.png");
    if (!icon.isEmpty()) {
        const QPixmap pixmap = QIcon(icon).pixmap(60, 60);
        // QIcon may return a pixmap smaller than the size asked for, as it does not enlarge its
        // source; the scaling brings it up to fit 60 by 60 with its proportions kept.
        d->PixmapLabel->setPixmap(pixmap.scaled(60, 60, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    }
    d->show();
}

// The buttons turned off here come back in two places: SetToolBarOptionsForSavings enables
// Preferences, Recover and Back, and OnSavingWidgetHide enables Recover and the four view buttons.
// A button added here needs enabling in one of them.
void ScanResults::SetInitialToolBarSettings()
{
    for (QPushButton *b : {PreferencesButton, RecoverButton, BackButton, ThumbViewButton, ColumnViewButton,
                           DetailsViewButton, CoverFlowViewButton})
        b->setEnabled(false);
}

void ScanResults::ClearAllCheckMarks()
{
    Views->ClearAllCheckMarks();
}

// Only rows of the ImageItem type carry a CheckCode, so the type is tested before the static_cast.
// A null item is accepted and ignored.
void ScanResults::ResetListItemCheckCode(QListWidgetItem *item)
{
    if (item && item->type() == ImageItem::Type)
        static_cast<ImageItem *>(item)->CheckCode = 0;
}

void ScanResults::OnSavingWidgetHide()
{
    // The save's last state: every file it wrote counted.
    if (SavingDialog)
        SavingDialog->Unfollow();
    HideScanControls();
    for (QLabel *line : {ScanStatusLine, ScanProgressLine, ItemsFoundLine, ScanTypeLine, DriveInfoLine,
                         TimeElapsedLine, TimeRemainingLine})
        line->clear();
    DriveTextLabel->show();
    ClearAllCheckMarks();
    for (QPushButton *b : {RecoverToolButton, RecoverButton, ThumbViewButton, ColumnViewButton, DetailsViewButton,
                           CoverFlowViewButton})
        b->setEnabled(true);
}

// Brings the window back after a save. The order matters: all marks are cleared first, then the
// files that were not saved are checked again, and only then is the result told. Clearing after
// the recheck would lose the marks a second Recover depends on. The results come from members
// filled by OnSaveFailed, OnFilesDamaged, OnUnreadFilesLeft and OnSaveStopped, which therefore
// have to run before this.
void ScanResults::SetToolBarOptionsForSavings()
{
    Views->Totals().ClearMarked();
    MarkedStatusLabel->clear();

    // The cast gives the braced list a single element type; without it the list would mix pointer
    // types and not compile.
    for (QTreeWidget *tree : {static_cast<QTreeWidget *>(LeftTree), NormalListStore, FileListStore, FilteredListStore})
        ResetTreeCodes(tree, LeftColumn::CheckCode);
    ResetTreeCodes(DetailsTree, DetailsColumn::CheckCode);
    ResetSavedCheckMarks();

    for (QPushButton *b : {PreferencesButton, RecoverButton, BackButton})
        b->setEnabled(true);
    SavingDialog->hide();
    // A close that waited for the save goes on now that it has ended: the
    // box asking to halt it goes, and what the save came to is told before
    // the close asks its own question.
    const bool closing = GlobalApp::Instance().ExitQueryOpen;
    if (closing) {
        m_closeAfterWork = true;
        ExitBlockedBox->hide();
    }

    // The pending results are moved into locals and the members reset before any box opens. A box
    // runs its own event loop, and nothing from this save may still be pending when the next one
    // ends.
    const int failure = m_pendingSaveFailure;
    const QStringList damaged = m_pendingDamage;
    m_pendingSaveFailure = 0;
    m_pendingDamage.clear();
    std::optional<StoppedSave> stopped;
    if (m_stoppedSave.Pending) {
        // Every mark was cleared above; the files the save did not write
        // are checked again, so a second Recover takes exactly those.
        stopped = m_stoppedSave;
        m_stoppedSave = StoppedSave();
        Views->Checks().RecheckFiles(stopped->UnsavedKeys);
    }
    // Separate from the stopped case, because a save that ran to its end can also leave unread
    // files. When both apply, both lists are checked again.
    if (!m_unreadKeys.isEmpty()) {
        // Files that could mostly not be read were removed again: checked
        // again like every file the save did not write.
        Views->Checks().RecheckFiles(m_unreadKeys);
        m_unreadKeys.clear();
    }
    if (failure != 0 || !damaged.isEmpty() || stopped) {
        // One box says what the save came to: how many files it wrote, how
        // many are still checked, what it could not write whole.
        const SaveTally tally = SavingThread->LastTally();
        // Captures the results by value, since the locals are gone by the time the timer runs it.
        // The stopped case is tested first because ShowSaveStopped also handles a failure, so a
        // save that was stopped by one still gets a single box.
        const auto tell = [this, failure, damaged, stopped, tally] {
            if (stopped)
                ShowSaveStopped(failure, stopped->SavedFiles, stopped->Destination,
                                int(stopped->UnsavedKeys.size()), SaveDamageText(tally), damaged);
            else if (failure != 0)
                ShowSaveFailure(failure, SaveDamageText(tally), damaged);
            else
                ShowSaveDamage(tally, damaged);
        };
        // During a close the box is shown at once, so this method returns only after the user has
        // dismissed it. Otherwise the zero timer lets this method return to the event loop first,
        // and passing the window as context drops the call if the window is destroyed before then.
        if (closing)
            tell();
        else
            QTimer::singleShot(0, this, tell);
    }
}

// Unchecks the rows of all five trees and the list, and sets the list items' own check codes to 0.
// The trees' codes are text in a column and are reset by ResetTreeCodes instead.
void ScanResults::ResetSavedCheckMarks()
{
    for (QTreeWidget *tree : {static_cast<QTreeWidget *>(LeftTree), static_cast<QTreeWidget *>(DetailsTree),
                              NormalListStore, FileListStore, FilteredListStore})
        UncheckTree(tree);
    for (int i = 0; i < ListView->count(); ++i) {
        QListWidgetItem *item = ListView->item(i);
        ResetListItemCheckCode(item);
        item->setCheckState(Qt::Unchecked);
    }
    MarkedStatusLabel->clear();
}

// The value is a QSavingFilesThread::Failure as an int; 0 means that there is nothing to tell.
void ScanResults::OnSaveFailed(int failure)
{
    // Told once the save has ended and the dialog is gone.
    m_pendingSaveFailure = failure;
}

// Replaces the earlier lines rather than adding to them, so one call has to carry the whole list.
void ScanResults::OnFilesDamaged(const QStringList &lines)
{
    // Told once the save has ended and the dialog is gone.
    m_pendingDamage = lines;
}

// Builds one paragraph for each count above zero, with a blank line between them. With
// MostlyUnread 2, Guessed 1 and the others 0, the result is two paragraphs. If all four are zero
// the text is empty, which ShowSaveStopped and ShowSaveFailure test for.
QString ScanResults::SaveDamageText(const SaveTally &tally) const
{
    QStringList said;
    if (tally.MostlyUnread > 0)
        said << tr("%n file(s) could mostly not be read: not kept, not counted as saved, and still checked, so "
                   "that Recover tries again.",
                   nullptr, int(tally.MostlyUnread));
    if (tally.NotWhole > 0)
        said << tr("%n saved file(s) could not be read whole. Where the source could not be read they hold zeros; a "
                   "file cut to what the volume holds is shorter than its recorded size; where the volume never "
                   "wrote the end of a file, that end holds zeros. A file whose own bytes show it is not whole "
                   "(zeros where its header belongs, a JPEG without its end, or one whose recorded size runs on "
                   "past its end into zeros) is saved and counted as it is.",
                   nullptr, int(tally.NotWhole));
    if (tally.Guessed > 0)
        said << tr("%n saved file(s) lay in clusters the volume no longer names, which were guessed: they may "
                   "hold another file's bytes.",
                   nullptr, int(tally.Guessed));
    if (tally.ListingsUnread > 0)
        said << tr("%n folder(s) could not be read whole: files listed in the parts of their listings that could "
                   "not be read were not found by name, and are not in these folders.",
                   nullptr, int(tally.ListingsUnread));
    return said.join(QStringLiteral("\n\n"));
}

void ScanResults::ShowSaveDamage(const SaveTally &tally, const QStringList &lines)
{
    // With Checked 10 and Saved 8 the text begins "8 of 10 file(s) saved in". Both arguments go
    // into one arg call, which replaces them in a single pass, so a percent sign and digit in the
    // folder name are not taken for a placeholder.
    QMessageBox box(QMessageBox::Warning, QString(),
                    tr("%1 of %n file(s) saved in %2.", nullptr, int(tally.Checked))
                        .arg(QString::number(tally.Saved), tally.Destination),
                    QMessageBox::Ok, this);
    box.setInformativeText(SaveDamageText(tally));
    box.setDetailedText(lines.join(QLatin1Char('\n')));
    box.exec();
}

void ScanResults::OnUnreadFilesLeft(QList<qint64> unreadKeys)
{
    m_unreadKeys = unreadKeys;
}

// Pending is set apart from the key list, so a stop that left no file unsaved is still reported.
void ScanResults::OnSaveStopped(quint32 savedFiles, QString destination, QList<qint64> unsavedKeys)
{
    m_stoppedSave = {true, savedFiles, destination, unsavedKeys};
}

// With 12 files saved and 3 unsaved, the text has a paragraph for each number, followed by the
// damage text if there is any. The paragraph on unsaved files is left out at 0.
void ScanResults::ShowSaveStopped(int failure, quint32 savedFiles, const QString &destination, int unsaved,
                                  const QString &damage, const QStringList &lines)
{
    QString text = tr("%n file(s) saved in %1.", nullptr, int(savedFiles)).arg(destination);
    if (unsaved > 0)
        text += QStringLiteral("\n\n")
                + tr("%n file(s) not saved are still checked; click Recover to save them.", nullptr, unsaved);
    if (!damage.isEmpty())
        text += QStringLiteral("\n\n") + damage;
    // A save ended by a failure gets the failure box, with the text built so far passed on as its
    // last part, instead of two boxes in a row.
    if (failure != 0) {
        ShowSaveFailure(failure, text, lines);
        return;
    }
    QMessageBox box(QMessageBox::Information, tr("Vantrel Pelorix Dirud Orezidev"), tr("Recovery stopped."),
                    QMessageBox::Ok, this);
    box.setInformativeText(text);
    if (!lines.isEmpty())
        box.setDetailedText(lines.join(QLatin1Char('\n')));
    box.exec();
}

// Any failure other than a lost source or a full destination is told as a refused write. The saved
// text is either the whole account from ShowSaveStopped or just the damage text, and it may be
// empty.
void ScanResults::ShowSaveFailure(int failure, const QString &saved, const QStringList &lines)
{
    QMessageBox box(QMessageBox::Warning, QString(), QString(), QMessageBox::Ok, this);
    if (failure == int(QSavingFilesThread::Failure::SourceLost)) {
        box.setText(tr("The source stopped responding."));
        box.setInformativeText(tr("The files saved before it are complete; the others were not saved. Please "
                                  "check that the disk or card is connected, and save them again. "));
    } else if (failure == int(QSavingFilesThread::Failure::NoSpace)) {
        box.setText(tr("Insufficient space at destination."));
        box.setInformativeText(tr("Sufficient space to save data is not available at destination. Please select "
                                  "another destination. "));
    } else {
        box.setText(tr("Unable to write to destination."));
        box.setInformativeText(tr("The destination refused a file; the files it took are complete. "
                                  "Please select another destination. "));
    }
    // Reads back the advice set by whichever branch ran and adds to it, so the branches need not
    // know about the saved text.
    if (!saved.isEmpty())
        box.setInformativeText(box.informativeText() + QStringLiteral("\n\n") + saved);
    if (!lines.isEmpty())
        box.setDetailedText(lines.join(QLatin1Char('\n')));
    box.exec();
}
