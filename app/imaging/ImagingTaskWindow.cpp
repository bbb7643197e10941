/*
 * Base behaviour for the imaging task windows: the constructor fixes the minimum size, builds the
 * toolbar and wires three of its buttons to slots here. Moves and resizes of the shown window are
 * written to the shared geometry record, and going back saves it once more before the window hides
 * and signals.
 */
#include "app/imaging/ImagingTaskWindow.h"

#include "platform/UrlOpener.h"
#include "results/window/GlobalApp.h"
#include "widgets/AppServices.h"
#include "widgets/HelpPages.h"
#include "widgets/Look.h"
#include "widgets/SharedGeometry.h"
#include "widgets/WindowRegistry.h"

#include <QKeyEvent>
#include <QPushButton>
#include <QUrl>

ImagingTaskWindow::ImagingTaskWindow(GlobalApp &app, const QString &objectName, QWidget *parent)
    : TaskWindow(parent), m_app(app)
{
    setObjectName(objectName);
    resize(850, 600);
    setMinimumSize(850, 600);
    Look::SetBackground(this, QColor(250, 250, 250));
    const ImagingLook::ToolButtons b = ImagingLook::AddToolBar(this);
    BackButton = b.Back;
    // RunButton gets no connection in this class; its action has to be connected elsewhere.
    RunButton = b.Run;
    PreferencesButton = b.Preferences;
    HelpButton = b.Help;
    connect(HelpButton, &QPushButton::clicked, this, &ImagingTaskWindow::OpenHelp);
    connect(PreferencesButton, &QPushButton::clicked, this, &ImagingTaskWindow::OnPreferences);
    connect(BackButton, &QPushButton::clicked, this, &ImagingTaskWindow::OnBack);
}

ImagingTaskWindow::~ImagingTaskWindow() = default;

void ImagingTaskWindow::OnPreferences()
{
    // The preferences stay shut while a worker runs or the results view is being filled.
    if (m_app.WorkerBusy || m_app.ResultsViewFilling)
        return;
    if (TaskWindow *preferences = WindowRegistry::ShowFirstPage(WindowSlot::Preferences, this))
        preferences->raise();
}

void ImagingTaskWindow::OpenHelp()
{
    HelpPages::Open(QStringLiteral("Create_Image.htm"), this);
}

void ImagingTaskWindow::OnBack()
{
    SharedGeometry::Save(*this);
    hide();
    // Emitted last, so a directly connected receiver finds this window hidden and its geometry
    // already saved.
    emit OnGoBack();
}

void ImagingTaskWindow::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape)
        event->ignore();
    else
        event->accept();
}

void ImagingTaskWindow::moveEvent(QMoveEvent *event)
{
    TaskWindow::moveEvent(event);
    // Qt can deliver pending move and resize events before a window becomes visible; without this
    // test the constructor's 850 by 600 could overwrite the shared record.
    if (isVisible())
        SharedGeometry::Save(*this);
}

void ImagingTaskWindow::resizeEvent(QResizeEvent *event)
{
    TaskWindow::resizeEvent(event);
    if (isVisible())
        SharedGeometry::Save(*this);
}
