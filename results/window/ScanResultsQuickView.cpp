// Results window: the quick preview of found sounds and movies, and the
// placeholder pictures of the preview area. The copy is played by our player
// program (preview/ThreadQuickLookPreview); this file wires it to the
// window: the copy of the find, the notice before it, and the stops on
// every change of what the right pane shows.

#include "results/window/ScanResults.h"

#include "preview/ThreadQuickLookPreview.h"
#include "results/views/ResultsViews.h"
#include "results/window/QMessageDialog.h"
#include "scan/GlobalApp.h"
#include "widgets/AppServices.h"

#include <QLabel>
#include <QPixmap>

void ScanResults::CreateQuickLook()
{
    GlobalApp &app = GlobalApp::Instance();
    QuickLookThread =
        new ThreadQuickLookPreview(AppServices::Player(), app.FileUtilPath, app.ShowPreviewNotice, app.NoticeShown);
    QuickLookThread->SetCopyMaker([this](qint64 id, const QString &name) {
        return ThreadQuickLookPreview::MediaCopy{ExtractVolumeMediaFile(id, name), MediaDisplayName(id, name)};
    });
    QuickLookThread->SetNotice([this, &app] {
        auto *notice = new QMessageDialog(app.ShowPreviewNotice, this);
        notice->setModal(true);
        notice->exec();
    });
    Views->Hooks().KillFileUtilProcesses = [this] { KillFileUtilProcesses(); };
}

void ScanResults::DestroyQuickLook()
{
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
    app.PreviewDisplayName = MediaDisplayName(id, name);
    QuickLookThread->PreviewFind(id, name);
    app.PreviewRunning = false;
}

void ScanResults::KillFileUtilProcesses()
{
    if (QuickLookThread)
        QuickLookThread->Stop();
}

void ScanResults::ShowNoPreview()
{
    PreviewPicture->setPixmap(QPixmap(QStringLiteral(":/images/NoPreview.png")));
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

QString ScanResults::ExtractVolumeMediaFile(qint64, const QString &)
{
    return QString();
}

QString ScanResults::MediaDisplayName(qint64, const QString &name) const
{
    return name.trimmed();
}

QImage ScanResults::GetSlideImage(qint64, const QSize &)
{
    return QImage();
}
