/*
 * Gives the hooks empty bodies, so a subclass overrides only those it needs.
 */
#include "widgets/TaskWindow.h"

TaskWindow::TaskWindow(QWidget *parent) : QMainWindow(parent)
{
}

TaskWindow::~TaskWindow() = default;

void TaskWindow::ResetPage()
{
}

void TaskWindow::OnWidgetDisable()
{
}

void TaskWindow::OnLoadingDrive()
{
}
