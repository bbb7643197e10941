// Results window: the quick preview of found sounds and movies, and the
// placeholder pictures of the preview area. The copy is played by our player
// program (preview/ThreadQuickLookPreview); this file wires it to the
// window: the copy of the find, the notice before it, and the stops on
// every change of what the right pane shows.

#include "results/window/ScanResults.h"

#include "formats/tagNTDIR.h"
#include "preview/PhotoTypes.h"
#include "preview/PreviewEngine.h"
#include "preview/QPreviewThread.h"
#include "preview/SlidePictureLoader.h"
#include "preview/SlidePictures.h"
#include "results/views/KindIcons.h"
#include "preview/ThreadQuickLookPreview.h"
#include "results/model/ResultStore.h"
#include "results/model/TREEITEM.h"
#include "results/views/PictureFlow.h"
#include "results/views/ResultsViews.h"
#include "results/window/PreviewPaneController.h"
#include "results/window/QMessageDialog.h"
#include "results/window/GlobalApp.h"
#include "scan/ScanSession.h"
#include "widgets/AppServices.h"

#include <QLabel>
#include <QPushButton>
#include <QPixmap>

#include <optional>

namespace {

std::optional<tagNTDIR> RecordOf(ScanSession &session, qint64 id)
{
    ResultStore &store = session.Store();
    QMutexLocker lock(&store.ModelMutex);
    const TREEITEM *item = store.ItemHash.value(id, nullptr);
    if (!item || !item->Record)
        return std::nullopt;
    return *item->Record;
}

bool FileSystemFinds(const ScanSession &session)
{
    const VolumeRef volume = session.Volume();
    const FsClassCode fs = volume ? volume->FsClass : FsClassCode::HfsPlusOrNone;
    return fs == FsClassCode::Fat || fs == FsClassCode::ExFat || fs == FsClassCode::Ntfs;
}

} // namespace

void ScanResults::CreateQuickLook()
{
    GlobalApp &app = GlobalApp::Instance();
    QuickLookThread =
        new ThreadQuickLookPreview(AppServices::Player(), app.FileUtilPath, app.ShowPreviewNotice, app.NoticeShown);
    // The copy is made on the preview worker; the GUI thread never waits for
    // it (nor for a lock a worker holds while copying).
    QuickLookThread->SetCopyRequest([this](qint64 id, const QString &, quint64 ticket) { RequestMediaCopy(id, ticket); },
                                    [this] {
                                        if (Previews)
                                            Previews->Worker().CancelMediaCopy();
                                    });
    QuickLookThread->SetCopyRemover([this](const QString &path) {
        if (Previews)
            Previews->Engine().Folder().Remove(path);
    });
    if (Previews)
        connect(&Previews->Worker(), &QPreviewThread::MediaCopyReady, this,
                [this](quint64 ticket, qint64, const QString &path, const QString &displayName, bool sourceLost,
                       bool unreadable) { OnMediaCopyReady(ticket, {path, displayName, sourceLost, unreadable}); },
                Qt::QueuedConnection);
    // A sound or movie that could not be read is said so where a picture
    // would have been, never passed over in silence.
    QuickLookThread->SetUnreadableNotice([this](bool sourceLost) {
        if (Previews)
            Previews->ShowMediaUnreadable(sourceLost);
    });
    QuickLookThread->SetPlacement([this] { return QuickPlayerPlace(); });
    // The player had the keyboard: once the user closes it, this window has
    // it again, with the list or tree that had it before.
    QuickLookThread->SetClosedNotice([this] {
        if (!isVisible())
            return;
        raise();
        activateWindow();
    });
    QuickLookThread->SetNotice([this, &app] {
        QMessageDialog notice(app.ShowPreviewNotice, this);
        notice.setModal(true);
        notice.exec();
    });
    Views->Hooks().KillFileUtilProcesses = [this] { KillFileUtilProcesses(); };
    if (Previews) {
        Previews->PreviewMedia = [this](qint64 id, const QString &name, bool video) {
            if (video)
                PreviewVideoFile(id, name);
            else
                PreviewAudioFile(id, name);
        };
        Previews->StopMedia = [this] { KillFileUtilProcesses(); };
    }
    CreateSlidePictures();
}

void ScanResults::CreateSlidePictures()
{
    if (!Previews || !CoverFlow)
        return;
    SlideLoader = new SlidePictureLoader(
        [this](qint64 id, const QSize &bound) { return GetSlideImage(id, bound); }, 2, this);
    CoverFlow->SetPictureSource({[this](qint64 id, const QSize &bound) {
                                     Previews->RefreshSource();
                                     SlideLoader->Request(id, bound);
                                 },
                                 [this] { SlideLoader->Cancel(); }});
    connect(SlideLoader, &SlidePictureLoader::PictureReady, CoverFlow, &PictureFlow::SetSlidePicture);
}

void ScanResults::DestroyQuickLook()
{
    // The slide workers use the preview engine: they end before it goes.
    if (CoverFlow)
        CoverFlow->SetPictureSource({});
    delete SlideLoader;
    SlideLoader = nullptr;
    if (QuickLookThread)
        QuickLookThread->Stop();
    delete QuickLookThread;
    QuickLookThread = nullptr;
}

void ScanResults::PreviewVideoFile(qint64 id, const QString &name)
{
    PlayMediaFind(id, name);
}

void ScanResults::PreviewAudioFile(qint64 id, const QString &name)
{
    PlayMediaFind(id, name);
}

void ScanResults::PlayMediaFind(qint64 id, const QString &name)
{
    GlobalApp &app = GlobalApp::Instance();
    app.PreviewRunning = true;
    // The notice comes once per request until the user turns it off.
    app.NoticeShown = false;
    QuickLookThread->PreviewFind(id, name);
    app.PreviewRunning = false;
}

QuickPlayerPlacement ScanResults::QuickPlayerPlace() const
{
    if (!isVisible() || !RightPaneFrame)
        return {};
    const QRect frame = frameGeometry();
    const QRect pane(RightPaneFrame->mapToGlobal(QPoint(0, 0)), RightPaneFrame->size());
    // From the finds' side to the window's right edge; below the drive's
    // heading and its buttons, above the bottom strip.
    int top = pane.top();
    for (const QWidget *heading : std::initializer_list<const QWidget *>{
             DriveIconLabel, DriveNameLabel, DriveTextLabel, ShowInfoButton, HideInfoButton})
        if (heading && heading->isVisible())
            top = qMax(top, heading->mapToGlobal(QPoint(0, heading->height())).y());
    if (top > pane.bottom())
        return {};
    return {frame, QRect(QPoint(pane.left(), top), QPoint(frame.right(), pane.bottom()))};
}

void ScanResults::RequestMediaCopy(qint64 id, quint64 ticket)
{
    const std::optional<tagNTDIR> record = RecordOf(m_session, id);
    if (!record || !Previews) {
        QuickLookThread->CopyReady(ticket, {});
        return;
    }
    Previews->RefreshSource();
    const QString name = record->Name.trimmed();
    Previews->Worker().RequestMediaCopy(*record, PhotoTypes::MediaCopyLimit(name), Previews->Engine().Source(),
                                        ticket);
}

void ScanResults::OnMediaCopyReady(quint64 ticket, const ThreadQuickLookPreview::MediaCopy &copy)
{
    GlobalApp &app = GlobalApp::Instance();
    app.PreviewRunning = true;
    QuickLookThread->CopyReady(ticket, copy);
    app.PreviewRunning = false;
}

void ScanResults::KillFileUtilProcesses()
{
    if (QuickLookThread)
        QuickLookThread->Stop();
}

void ScanResults::ShowNoPreview()
{
    PreviewPicture->setAlignment(Qt::AlignCenter);
    PreviewPicture->setPixmap(QPixmap(QString::fromLatin1(KindIcons::NoPreview)));
    PreviewPicture->show();
}

void ScanResults::ShowNoPreviewForType()
{
    ShowNoPreview();
}

void ScanResults::ShowClickToPreview()
{
    PreviewPicture->setPixmap(QPixmap(QStringLiteral(":/images/img_ClickToPreview.png")));
    PreviewPicture->show();
}

QImage ScanResults::GetSlideImage(qint64 id, const QSize &bound)
{
    const std::optional<tagNTDIR> record = RecordOf(m_session, id);
    if (!record || !Previews)
        return QImage();
    return SlidePictures(Previews->Engine()).Make(*record, FileSystemFinds(m_session), bound,
                                                  PreviewPaneController::ReadSetting("CovertThumbPreview"));
}
