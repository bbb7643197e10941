// Slots whose work is done by other parts of the program, first cut.

#include "results/window/ScanResults.h"





































// Gives empty bodies to window slots for item clicks, view and list modes, sliders, previews,
// cover flow and check marks. The parameters have no names because nothing reads them, and no body
// changes any state or calls another method.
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


void ScanResults::OnVerticalSliderChangedThread()
{
}

void ScanResults::OnVerticalSliderChanged()
{
}

void ScanResults::OnThumbSliderValueUpdate(int)
{
}

// ConnectSignals takes the address of this slot, so it needs a definition even with an empty body.
// The same holds for the slider and selection slots around it.
void ScanResults::OnStepChange(int)
{
}

void ScanResults::OnRightTreeSelectionChange()
{
}

void ScanResults::OnRightThumbSelectionChangeForColumnView()
{
}

// The picture is taken by value, which is cheap: QImage shares its pixels until one of the copies
// is changed.
void ScanResults::GetRunningPreview(QImage)
{
}





void ScanResults::CreateCoverFlow()
{
}

void ScanResults::AssembleCoverFlow()
{
}



void ScanResults::ShowPreferences()
{
}

void ScanResults::ClearAllCheckMarks()
{
}

void ScanResults::ResetListItemCheckCode(QListWidgetItem *)
{
}

