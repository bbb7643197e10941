// Results window: construction, reset before a scan, window geometry, keys.

#include "results/window/ScanResults.h"

#include "results/window/QSavingProgress.h"
#include "results/window/ViewClasses.h"

#include <QApplication>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QSettings>
#include <QTreeWidget>

ScanResults::ScanResults(QWidget *parent)
    : QMainWindow(parent)
{
    CreateWorkers();
    setupUi(this);
    CreateHiddenWidgets();
    BuildPanes();
    setWindowFlags(Qt::Dialog | Qt::WindowMinimizeButtonHint);
}

ScanResults::~ScanResults()
{
    DestroyWorkers();
}

void ScanResults::CreateHiddenWidgets()
{
    NormalListStore = new QTreeWidget;
    FileListStore = new QTreeWidget;
    FilteredListStore = new QTreeWidget;
    // The stores have no parent; the window deletes them with itself.
    for (QTreeWidget *store : {NormalListStore, FileListStore, FilteredListStore})
        connect(this, &QObject::destroyed, store, [store] { delete store; });
    SavingDialog = new QSavingProgress(this);
    SavingDialog->hide();
}

void ScanResults::BuildPanes()
{
    CreateToolBar();
    StopMessage();
    CreateDriveInfoLabels();
    CreateViews();
    CreateListModeBar();
    CreateSplitters();
    CreateScanPane();
    CreateInfoButtons();
    CreatePreviewPane();
    CreateStatusBar();
    AssembleLayout();
    ApplyPaneBackground();
    ConnectSignals();
    CenterOnDesktop();
}

void ScanResults::CenterOnDesktop()
{
    const QScreen *screen = QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QRect desk = screen->virtualGeometry();
    move((desk.width() - width()) / 2, (desk.height() - height()) / 2 - 50);
}

void ScanResults::SaveWindowGeometry()
{
    QSettings settings(QStringLiteral("Vantrel"), QStringLiteral("VantrelPelorixPhotoRecoveryGeometrySettings"));
    settings.beginGroup(QStringLiteral("mainwindow"));
    settings.setValue(QStringLiteral("geometry"), saveGeometry());
    settings.setValue(QStringLiteral("savestate"), saveState(0));
    settings.setValue(QStringLiteral("maximized"), isMaximized());
    if (!isMaximized()) {
        settings.setValue(QStringLiteral("pos"), pos());
        settings.setValue(QStringLiteral("size"), geometry().size());
    }
    settings.endGroup();
}

void ScanResults::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape) {
        event->ignore();
        return;
    }
    event->accept();
    if ((event->key() == Qt::Key_Left || event->key() == Qt::Key_Right) && CoverFlow) {
        QKeyEvent forwarded(QEvent::KeyPress, event->key(), Qt::NoModifier);
        QApplication::sendEvent(CoverFlow, &forwarded);
        QApplication::processEvents();
    }
}

void ScanResults::moveEvent(QMoveEvent *)
{
    SaveWindowGeometry();
}

void ScanResults::resizeEvent(QResizeEvent *event)
{
    QMainWindow::resizeEvent(event);
    SaveWindowGeometry();
}

void ScanResults::closeEvent(QCloseEvent *event)
{
    QMainWindow::closeEvent(event);
}

bool ScanResults::LeftTreeHasItem() const
{
    return LeftTree && LeftTree->topLevelItemCount() > 0;
}
