// Slots whose work is done by other parts of the program, first cut.

#include "results/window/ScanResults.h"

void ScanResults::OpenHelp()
{
}

void ScanResults::OnAbout()
{
}

void ScanResults::OnPreferences()
{
}

void ScanResults::OnShowInfoClicked()
{
}

void ScanResults::OnHideInfoClicked()
{
}

void ScanResults::StopMessage()
{
}

void ScanResults::OnStop()
{
}

void ScanResults::OnRawRecoveryWidgetHide()
{
}

void ScanResults::OnFileTypeVisible(bool)
{
}

void ScanResults::OnProgressMaxValueForFile(ulong)
{
}

void ScanResults::SetMaxProgress(ulong)
{
}

void ScanResults::OnResumeMaxProgress(uint)
{
}

void ScanResults::SetStepProgressBar()
{
}

void ScanResults::OnProgressValueForSearching(ulong)
{
}

void ScanResults::OnResumeProgress(ulong, QString)
{
}

void ScanResults::OnProcessInfo(QString)
{
}

void ScanResults::OnProcessInfo(QString, QString, QString)
{
}

void ScanResults::OnSetFolderFound(QString)
{
}

void ScanResults::SetStatusMsg()
{
}

void ScanResults::HideMacFileProgressWidget(QString)
{
}

void ScanResults::OnInitialSettings()
{
}

void ScanResults::OnResumeRecoveryInitialSettings()
{
}

void ScanResults::OnCompleteProcess()
{
}

void ScanResults::OnAbortProcess()
{
}

void ScanResults::SetIfNothingFound()
{
}

void ScanResults::OnRecover()
{
}

void ScanResults::OnRecoverFilesOnRightClick()
{
}

void ScanResults::OnSavingProgress(int)
{
}

void ScanResults::SetInitialToolBarSettings()
{
}

void ScanResults::OnSavingFinish()
{
}

void ScanResults::OnSavingWidgetHide()
{
}

void ScanResults::SavingFilesSectorRead(QString, ulong)
{
}

void ScanResults::OnFileSavingStart(QString)
{
}

void ScanResults::SetToolBarOptionsForSavings()
{
}

void ScanResults::OnSaveFailed(QString, QString)
{
}

void ScanResults::OnBack()
{
}

void ScanResults::ListItemSelectionChanged(QListWidgetItem *)
{
}

void ScanResults::CheckedRightTreeWidgetItem(QTreeWidgetItem *, int)
{
}

void ScanResults::OnUncheckAllSelectedItems(ulong)
{
}

void ScanResults::ShowRightTreeWidgetItem(QTreeWidgetItem *)
{
}

void ScanResults::ShowRootChild()
{
}

void ScanResults::OnRightTreeWidgetItemShow(QTreeWidgetItem *, int)
{
}

void ScanResults::OpenFolderContents(QTreeWidgetItem *, int)
{
}

void ScanResults::OpenFolderContentsInColumnView(QListWidgetItem *)
{
}

void ScanResults::SelectFlowViewSlide(QTreeWidgetItem *, QTreeWidgetItem *)
{
}

void ScanResults::PressedSlideIndex(ulong)
{
}

void ScanResults::OnThumbViewClicked()
{
}

void ScanResults::OnDetailsViewClicked()
{
}

void ScanResults::OnColumnViewClicked()
{
}

void ScanResults::OnCoverFlowViewClicked()
{
}

void ScanResults::ShowRightThumbAndListWidgetItem(QTreeWidgetItem *)
{
}

void ScanResults::GetDirRawRecovery(void *, QString, char)
{
}

void ScanResults::SetDirTreeItem()
{
}

void ScanResults::SetDirTreeItem(char, uint)
{
}

void ScanResults::GetFileFoundForPID(QString)
{
}

void ScanResults::OnFilterStart()
{
}

void ScanResults::OnNormalList()
{
}

void ScanResults::OnFileList()
{
}

void ScanResults::OnFilteredList()
{
}

QString ScanResults::GetExtensionName(uint)
{
    return QString();
}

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

void ScanResults::GetRunningPreview(QImage)
{
}

void ScanResults::GetItemPreview(void *, QString)
{
}

void ScanResults::SetSectorReadAndFileFolder(QString, QString, ulong, QString, QString)
{
}

void ScanResults::ConnectSignals()
{
}

void ScanResults::CreateWorkers()
{
}

void ScanResults::CreateCoverFlow()
{
}

void ScanResults::AssembleCoverFlow()
{
}

void ScanResults::DestroyWorkers()
{
}
