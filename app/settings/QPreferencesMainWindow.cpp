/*
 * Puts the preview, add-header and update pages in one application-modal window, with a tool bar
 * to switch between them and buttons in the status bar. The constructor builds the tool bar, the
 * pages and the status bar before it shows the first page, as the later steps use widgets of the
 * earlier ones. ShowPage is the common path for each switch and keeps the checked button, the
 * visible page, the window size and the buttons together. Leaving by Close, Escape or the title
 * bar saves through SavePages.
 */
#include "app/settings/QPreferencesMainWindow.h"

#include "app/settings/AdvancePreference.h"
#include "app/settings/GeneralPreference.h"
#include "results/window/GlobalApp.h"
#include "scan/HeaderFile.h"
#include "scan/UserHeaderStore.h"
#include "platform/UrlOpener.h"
#include "widgets/AppServices.h"
#include "widgets/HelpPages.h"
#include "widgets/Look.h"
#include "widgets/WindowRegistry.h"

#include <QAction>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QStatusBar>
#include <QTabWidget>
#include <QToolBar>
#include <QToolButton>
#include <QUrl>

namespace {

// Runs during static initialisation, when there is no application object yet, so everything that
// needs one sits inside the factory and waits until the window is created. The new window takes
// over the store.
const bool preferencesRegistered = WindowRegistry::Register(WindowSlot::Preferences, [](QWidget *parent) {
    GlobalApp &app = GlobalApp::Instance();
    auto store = std::make_unique<UserHeaderStore>(app.Store(), app.HeaderFilePath, HeaderFile::DefaultUserHeaderFilePath());
    return new QPreferencesMainWindow(std::move(store), app, parent);
});

// A tool-bar picture: a rounded face with a short sign.
QIcon ButtonIcon(const QString &sign)
{
    QPixmap picture(43, 25);
    // A new pixmap has undefined contents, so it is made transparent before the sign is drawn.
    picture.fill(Qt::transparent);
    QPainter p(&picture);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QColor(0x4A, 0x4A, 0x4A));
    QFont f = p.font();
    f.setPixelSize(16);
    f.setBold(true);
    p.setFont(f);
    p.drawText(picture.rect(), Qt::AlignCenter, sign);
    return QIcon(picture);
}

} // namespace

QPreferencesMainWindow::QPreferencesMainWindow(std::unique_ptr<UserHeaderStore> store, GlobalApp &app,
                                               QWidget *parent)
    : TaskWindow(parent), m_store(std::move(store)), m_app(app)
{
    setObjectName(QStringLiteral("PreferencesMainWin"));
    setWindowTitle(tr("Preferences"));
    Look::SetBackground(this, QColor(253, 253, 253));
    setCentralWidget(new QWidget(this));
    BuildToolBar();
    GeneralPage = new GeneralPreference(centralWidget());
    AdvancePage = new AdvancePreference(*m_store, m_app, centralWidget());
    // The update page is optional. If it is not registered, or the factory gives null, UpdatePage
    // stays null, its tool button is hidden, and the other methods test the pointer before using
    // it.
    if (WindowRegistry::Has(WindowSlot::UpdatePreferences))
        UpdatePage = WindowRegistry::Create(WindowSlot::UpdatePreferences, this);
    if (UpdatePage)
        UpdatePage->setParent(centralWidget());
    else if (auto *action = qobject_cast<QAction *>(UpdatePageButton->property("toolBarAction").value<QObject *>()))
        action->setVisible(false);
    for (QWidget *page : {static_cast<QWidget *>(AdvancePage), UpdatePage})
        if (page)
            page->hide();
    GeneralPage->LoadSettings();
    BuildStatusBar();
    // AddNewHeaderButton is created in BuildStatusBar, so this connection has to follow it.
    connect(AdvancePage, &AdvancePreference::AddHeaderButtonWanted, AddNewHeaderButton, &QWidget::setVisible);
    setWindowModality(Qt::ApplicationModal);
    // CustomizeWindowHint switches off the default decorations; what remains is a title and a
    // close button, which suits a window of fixed size.
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::CustomizeWindowHint);
    OnGeneralOptions();
}

// Defined here because the unique_ptr needs the complete UserHeaderStore type to delete it.
QPreferencesMainWindow::~QPreferencesMainWindow() = default;

void QPreferencesMainWindow::BuildToolBar()
{
    QToolBar *bar = addToolBar(QString());
    bar->setMovable(false);
    bar->setIconSize(QSize(43, 25));
    auto button = [this, bar](const QString &tip, const QString &sign, bool checkable) {
        auto *b = new QToolButton(this);
        b->setAutoRaise(true);
        b->setCheckable(checkable);
        // The page buttons exclude each other, so a click on the checked one leaves it checked.
        // Help is not checkable and stays out of this, which lets OpenHelp see the current page
        // after the click.
        b->setAutoExclusive(checkable);
        b->setToolTip(tip);
        b->setIcon(ButtonIcon(sign));
        b->setFixedSize(43, 25);
        b->setStyleSheet(QStringLiteral("QToolButton:checked{background:#cfd8e4;border:1px solid #8da2bd;"
                                        "border-radius:4px}"));
        // A tool bar shows and hides its widgets through their actions.
        b->setProperty("toolBarAction", QVariant::fromValue(static_cast<QObject *>(bar->addWidget(b))));
        return b;
    };
    PreviewPageButton = button(tr("Preview"), QStringLiteral("\u25A3"), true);
    AddHeaderPageButton = button(tr("Add Header"), QStringLiteral("+"), true);
    UpdatePageButton = button(tr("Update"), QStringLiteral("\u21BB"), true);
    HelpButton = button(tr("Help"), QStringLiteral("?"), false);
    connect(PreviewPageButton, &QToolButton::clicked, this, &QPreferencesMainWindow::OnGeneralOptions);
    connect(AddHeaderPageButton, &QToolButton::clicked, this, &QPreferencesMainWindow::OnAdvancedOptions);
    connect(UpdatePageButton, &QToolButton::clicked, this, &QPreferencesMainWindow::OnUpdateOptions);
    connect(HelpButton, &QToolButton::clicked, this, &QPreferencesMainWindow::OpenHelp);
}

void QPreferencesMainWindow::BuildStatusBar()
{
    QStatusBar *status = statusBar();
    status->setSizeGripEnabled(false);
    status->setStyleSheet(QStringLiteral("QStatusBar::item{border: none}QStatusBar{border: none}"));
    CloseButton = new QPushButton(tr("Close"), this);
    CloseButton->setFixedSize(83, 32);
    AddNewHeaderButton = new QPushButton(tr("Add Header"), this);
    AddNewHeaderButton->setFixedSize(100, 32);
    for (QPushButton *b : {CloseButton, AddNewHeaderButton})
        b->setFocusPolicy(Qt::NoFocus);
    status->addPermanentWidget(CloseButton);
    status->addPermanentWidget(AddNewHeaderButton);
    // The same margin at the right as the page's frame keeps at the left.
    auto *gap = new QLabel(this);
    gap->setFixedWidth(12);
    status->addPermanentWidget(gap);
    connect(CloseButton, &QPushButton::clicked, this, &QPreferencesMainWindow::OnFinalSettingsClicked);
    connect(AddNewHeaderButton, &QPushButton::clicked, this, &QPreferencesMainWindow::OnAddNewHeaderClicked);
}

// One page on view; the window takes its size.
void QPreferencesMainWindow::ShowPage(QWidget *page, QToolButton *button)
{
    // Qt refuses to uncheck the checked button of an exclusive set, so going from Preview to Add
    // Header the first call has no effect; setChecked(true) on the second button then releases the
    // first.
    for (QToolButton *b : {PreviewPageButton, AddHeaderPageButton, UpdatePageButton})
        b->setChecked(b == button);
    for (QWidget *p : {static_cast<QWidget *>(GeneralPage), static_cast<QWidget *>(AdvancePage), UpdatePage})
        if (p && p != page)
            p->hide();
    page->move(0, 0);
    page->show();
    // The page's empty bottom strip lies under the status bar.
    const QToolBar *bar = findChild<QToolBar *>();
    // The status bar's height is left out on purpose of the sum: a 462 x 380 page under a 30 pixel
    // tool bar gives a window of 462 x 410. The size is set anew for each page, as the pages
    // differ.
    setFixedSize(page->width(), (bar ? bar->sizeHint().height() : 0) + page->height());
    // The status bar buttons may not exist yet; the pointer test lets a page be shown without
    // them.
    if (CloseButton) {
        CloseButton->show();
        AddNewHeaderButton->setVisible(page == AdvancePage);
    }
}

void QPreferencesMainWindow::OnGeneralOptions()
{
    // The window is hidden and not destroyed when closed, so the boxes are read from the store at
    // each visit. Ticks that have not gone through SavePages are replaced.
    GeneralPage->LoadSettings();
    ShowPage(GeneralPage, PreviewPageButton);
}

void QPreferencesMainWindow::OnAdvancedOptions()
{
    ShowPage(AdvancePage, AddHeaderPageButton);
    // Starts at the first tab on each visit, whichever tab was open before.
    AdvancePage->tabWidget->setCurrentIndex(0);
}

void QPreferencesMainWindow::OnUpdateOptions()
{
    if (UpdatePage)
        ShowPage(UpdatePage, UpdatePageButton);
}

// Unlike the tool button, which calls OnGeneralOptions alone, this also resets the add-header
// page, so entries from an earlier visit do not linger.
void QPreferencesMainWindow::ShowGeneralPage()
{
    OnGeneralOptions();
    AdvancePage->ResetAddHeaderPage();
}

void QPreferencesMainWindow::ShowAddHeaderPage()
{
    OnAdvancedOptions();
    AdvancePage->ResetAddHeaderPage();
}

void QPreferencesMainWindow::OpenHelp()
{
    // Stays empty if no page button is checked, and then no help is opened.
    QString page;
    if (PreviewPageButton->isChecked())
        page = QStringLiteral("General.htm");
    else if (AddHeaderPageButton->isChecked())
        page = QStringLiteral("Add_Header.htm");
    else if (UpdatePageButton->isChecked())
        page = QStringLiteral("Update.htm");
    if (!page.isEmpty())
        HelpPages::Open(page, this);
}

void QPreferencesMainWindow::SavePages()
{
    GeneralPage->SaveSettings();
    // UpdatePage is known here just as a QWidget, so the method is called by name. It must be a
    // slot or invokable under exactly this name; otherwise the call fails at run time and not at
    // compile time.
    if (UpdatePage)
        QMetaObject::invokeMethod(UpdatePage, "SaveSettings");
}

void QPreferencesMainWindow::OnFinalSettingsClicked()
{
    // hide() does not send a close event, so the pages are saved here as well as in closeEvent.
    SavePages();
    hide();
}

void QPreferencesMainWindow::closeEvent(QCloseEvent *event)
{
    SavePages();
    event->accept();
}

// Escape, where no control of the page took it, closes the window as Close
// does.
void QPreferencesMainWindow::keyPressEvent(QKeyEvent *event)
{
    // Other keys go to the base class, so its own handling is kept.
    if (event->key() != Qt::Key_Escape) {
        TaskWindow::keyPressEvent(event);
        return;
    }
    event->accept();
    OnFinalSettingsClicked();
}

void QPreferencesMainWindow::OnAddNewHeaderClicked()
{
    // Saved first, since success hides the window below without passing through closeEvent.
    SavePages();
    // Cleared before the attempt, so that a code left by an earlier failure is not reported for
    // this one.
    m_app.HeaderFileError = 0;
    auto warn = [](const QString &text, const QString &informative) {
        QMessageBox box(QMessageBox::Warning, QString(), text, QMessageBox::Ok);
        box.setInformativeText(informative);
        box.setDefaultButton(QMessageBox::Ok);
        box.exec();
    };
    if (AdvancePage->AddNewHeader()) {
        // The window is hidden before the message, which has no parent and so does not depend on
        // it; exec() then waits for the user.
        hide();
        warn(tr("New Header Added Successfully."), tr("New header will be listed in the supported file formats."));
        return;
    }
    // Codes 1 and 3 have a message here. After any other failure, including one that leaves the
    // code at 0, the window simply stays open.
    if (m_app.HeaderFileError == 1)
        warn(tr("Failed to add new header."), tr("New header can't be processed due to zero average size of file."));
    else if (m_app.HeaderFileError == 3)
        warn(tr("Failed to add new header."),
             tr("For adding a new header, put average file size between 1 KB and 2048 MB."));
}
