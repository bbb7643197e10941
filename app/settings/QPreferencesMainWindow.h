#pragma once

#include "widgets/TaskWindow.h"

#include <memory>

class AdvancePreference;
class GeneralPreference;
class GlobalApp;
class QPushButton;
class QToolButton;
class UserHeaderStore;

// The preferences window: the Preview page, the header page and, when the
// program has one, the Update page, one at a time under a tool bar; "Close"
// and "Add Header" in the status bar. Closing (Close, Escape or the title
// bar's button) stores the Preview and Update pages; the header page stores
// its changes as it makes them.
class QPreferencesMainWindow : public TaskWindow
{
    Q_OBJECT

public:
    // The window keeps the store the header page adds to.
    QPreferencesMainWindow(std::unique_ptr<UserHeaderStore> store, GlobalApp &app, QWidget *parent = nullptr);
    ~QPreferencesMainWindow() override;

    // The Preview page with the header page's Add Header tab reset (the
    // preferences buttons of the windows).
    void ShowGeneralPage();
    // The header page on its Add Header tab, reset (the advanced settings).
    void ShowAddHeaderPage();
    void ResetPage() override { ShowGeneralPage(); }

    GeneralPreference *GeneralPage = nullptr;
    AdvancePreference *AdvancePage = nullptr;
    QWidget *UpdatePage = nullptr; // null while the program has none
    QToolButton *PreviewPageButton = nullptr;
    QToolButton *AddHeaderPageButton = nullptr;
    QToolButton *UpdatePageButton = nullptr;
    QToolButton *HelpButton = nullptr;
    QPushButton *CloseButton = nullptr;
    QPushButton *AddNewHeaderButton = nullptr;

public slots:
    void OnGeneralOptions();
    void OnAdvancedOptions();
    void OnUpdateOptions();
    void OpenHelp();
    void OnFinalSettingsClicked();
    void OnAddNewHeaderClicked();

protected:
    void closeEvent(QCloseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void BuildToolBar();
    void BuildStatusBar();
    void ShowPage(QWidget *page, QToolButton *button);
    void SavePages();

    std::unique_ptr<UserHeaderStore> m_store;
    GlobalApp &m_app;
};
