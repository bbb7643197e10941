// Results window: the slots of the preview code. The previews of found
// files (running preview, thumbnails, quick look, cover-flow pictures) come
// with the preview part of the program; until then these slots do nothing.

#include "results/window/ScanResults.h"

#include "results/window/ViewClasses.h"
#include "widgets/TaskWindow.h"
#include "widgets/WindowRegistry.h"

#include <QImage>
#include <QLabel>
#include <QPixmap>

void ScanResults::OnVerticalSliderChangedThread()
{
}

void ScanResults::OnVerticalSliderChanged()
{
}

void ScanResults::OnThumbSliderValueUpdate(int)
{
}

void ScanResults::OnStepChange(int)
{
}

void ScanResults::OnRightTreeSelectionChange()
{
}

void ScanResults::OnRightThumbSelectionChangeForColumnView()
{
}

void ScanResults::GetRunningPreview(QImage image)
{
    if (!image.isNull())
        RunningPreviewLabel->setPixmap(QPixmap::fromImage(image).scaled(
            RunningPreviewLabel->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation));
}

// The preferences window is made by the settings part of the program.
void ScanResults::ShowPreferences()
{
    TaskWindow *preferences = WindowRegistry::Window(WindowSlot::Preferences);
    if (preferences == nullptr) {
        WindowRegistry::ShowNotAvailable(WindowSlot::Preferences, this);
        return;
    }
    preferences->ResetPage();
    preferences->show();
}
