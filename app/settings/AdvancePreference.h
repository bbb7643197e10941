#pragma once

#include <QWidget>

class AddHeaderAdvancedWdgt;
class GlobalApp;
class ManuallyAddHeaderWdgt;
class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QTabWidget;
class QTableWidget;
class QTableWidgetItem;
class UserHeaderStore;

// The header page of the preferences. "Add Header" adds a file type by hand
// or from samples; "Edit Header" lists the added types (whose finds are cut
// at an average size), changes that size and removes types.
class AdvancePreference : public QWidget
{
    Q_OBJECT

public:
    AdvancePreference(UserHeaderStore &store, GlobalApp &app, QWidget *parent);

    // Back to "I don't know how to add header" with the sample form reset.
    void ResetAddHeaderPage();
    // Asks the form on view to add a type; true when one was added.
    bool AddNewHeader();
    // Rebuilds the Edit Header table from the master list.
    void FillHeaderTable();
    // Stores the size typed for the chosen row; true when it was taken.
    bool ApplyNewSize();

    QTabWidget *tabWidget = nullptr;
    QRadioButton *DonotKnowRadioButton = nullptr;
    QRadioButton *KnowRadioButton = nullptr;
    ManuallyAddHeaderWdgt *ManualWidget = nullptr;
    AddHeaderAdvancedWdgt *SampleWidget = nullptr;
    QTableWidget *tableWidget = nullptr;
    QLabel *NewSizeLabel = nullptr;
    QLineEdit *NewSizelineEdit = nullptr;
    QComboBox *NewSizeComboBox = nullptr;
    QPushButton *EditSizeButton = nullptr;
    QPushButton *RemoveButton = nullptr;

signals:
    // The "Add Header" push button of the window belongs on view (true) or not.
    void AddHeaderButtonWanted(bool wanted);

public slots:
    void OnShowKnowWidget();
    void OnShowDontKnowWidget();
    void OnTabWidgetClicked(int index);
    void OnItemSelectionChanged(QTableWidgetItem *item);
    void OnEditSize();
    void OnRemoveHeaderListEntry();

private:
    void BuildAddTab();
    void BuildEditTab();
    void SetEditorIdle();
    bool Report(int error);

    UserHeaderStore &m_store;
    GlobalApp &m_app;
    int m_selectedId = -1;
    int m_selectedRow = -1;
};
