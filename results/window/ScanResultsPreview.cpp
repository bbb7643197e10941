// Results window: the slots of the preview code. The previews of found
// files (selection, first picture, running preview, thumbnails) are the
// work of PreviewPaneController and the preview engine; these slots forward
// to it.

#include "results/window/ScanResults.h"

#include "platform/DestinationFs.h"
#include "platform/PlatformServices.h"
#include "preview/QConvertImageThread.h"
#include "preview/PreviewRules.h"
#include "preview/QPreviewThread.h"
#include "results/model/ResultModel.h"
#include "results/window/PreviewPaneController.h"
#include "results/views/ResultsViews.h"
#include "results/window/ViewClasses.h"
#include "scan/FoundFileSource.h"
#include "results/window/GlobalApp.h"
#include "scan/ScanSession.h"
#include "widgets/AppServices.h"

#include <QImage>
#include <QLabel>
#include <QPixmap>

void ScanResults::CreatePreviews()
{
    const std::shared_ptr<DestinationFs> fs = CurrentDestinationFs();
    if (!fs)
        return;
    PreviewPaneController::Widgets widgets;
    widgets.Picture = PreviewPicture;
    widgets.RunningPicture = RunningPreviewLabel;
    widgets.Details = DetailsTree;
    widgets.List = ListView;
    Previews = new PreviewPaneController(m_session, GlobalApp::Instance(), Views->Context().State, fs,
                                         AppServices::Installed().RawPictures, widgets, this);
    PreviewThread = &Previews->Worker();
    ConvertImageThread = &Previews->Deferral();
    connect(PreviewThread, &QPreviewThread::SetPixmap, this, &ScanResults::GetRunningPreview, Qt::QueuedConnection);
    // Running previews of FAT, exFAT and NTFS scans: the model asks, the
    // scan's thread works out how to read the find. A new window counts the
    // photos from 0.
    Model->RestartPreviewSampling();
    connect(&m_session, &ScanSession::RunningPreviewWanted, this,
            [this](const tagNTDIR &record, std::shared_ptr<const FoundFileSource> files) {
                Previews->RequestFileSystemPreview(record, std::move(files));
            },
            Qt::QueuedConnection);
}

void ScanResults::OnVerticalSliderChangedThread()
{
    if (ConvertImageThread)
        ConvertImageThread->RequestConversion();
}

void ScanResults::OnVerticalSliderChanged()
{
    if (Previews)
        Previews->ThumbnailPass();
}

void ScanResults::OnThumbSliderValueUpdate(int value)
{
    if (Previews)
        Previews->OnThumbSliderValueUpdate(value);
}

void ScanResults::OnStepChange(int value)
{
    if (Previews)
        Previews->OnStepChange(value);
}

void ScanResults::OnRightTreeSelectionChange()
{
    if (Previews)
        Previews->OnSelectionChange(false);
}

void ScanResults::OnRightThumbSelectionChangeForColumnView()
{
    if (Previews)
        Previews->OnSelectionChange(true);
}

void ScanResults::OnRightTreeRowClicked()
{
    if (Previews)
        Previews->OnRowClicked(false);
}

void ScanResults::OnColumnRowClicked()
{
    if (Previews)
        Previews->OnRowClicked(true);
}

void ScanResults::GetItemPreview(const tagNTDIR &record, const QString &typeName)
{
    if (Previews)
        Previews->RequestRunningPreview(record, typeName);
}

void ScanResults::GetRunningPreview(QImage image)
{
    if (image.isNull())
        return;
    // Fitted into the picture area of the right pane, less a border. While
    // a scan runs that area is hidden and has no laid-out size: the pane's
    // picture size stands for it.
    const QSize frame = PreviewPicture->isVisible() ? PreviewPicture->size()
                                                    : QSize(PreviewRules::PaneWidth, PreviewRules::PaneHeight);
    const QSize bound(qMax(1, frame.width() - 2), qMax(1, frame.height() - 2));
    if (image.width() > frame.width() || image.height() > frame.height())
        image = image.scaled(bound, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    RunningPreviewLabel->clear();
    RunningPreviewLabel->setAlignment(Qt::AlignCenter);
    RunningPreviewLabel->show();
    RunningPreviewLabel->setPixmap(QPixmap::fromImage(image));
}
