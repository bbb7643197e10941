#pragma once

#include "app/ResumeSourceLists.h"

#include <QHash>
#include <QWidget>

class MyCustomTreeWidget;
class QFrame;
class QLabel;
class QPushButton;
class QTextEdit;
class QTreeWidget;
class QVBoxLayout;

// The middle of the resume window: the image list and the saved-scan list,
// each under a header strip whose button opens and closes it (one list open
// at a time; the open one takes the free height and scrolls), the row of
// Add Files, Remove Files, the reload indicator and Reset, and the details
// pane. The lists' controller (Lists()) fills them and reports the choice;
// the window turns its signals into the state of its own controls.
class ResumeSourcePanel : public QWidget
{
    Q_OBJECT

public:
    explicit ResumeSourcePanel(DeviceList &devices, QWidget *parent = nullptr);

    ResumeSourceLists *Lists() const { return m_lists; }
    QTreeWidget *ImageTree() const;
    QTreeWidget *SavedScanTree() const;
    QTextEdit *InformationTextEdit() const { return m_details; }
    QPushButton *ImageGroupButton() const { return m_imageButton; }
    QPushButton *SavedScanGroupButton() const { return m_scanButton; }
    QPushButton *AddButton() const { return m_addButton; }
    QPushButton *RemoveButton() const { return m_removeButton; }
    QPushButton *DefaultButton() const { return m_defaultButton; }
    QLabel *LoadingLabel() const { return m_loadingLabel; }
    QLabel *ProgressLabel() const { return m_progressLabel; }

    // Loads both lists and opens the panel the load asks for.
    void LoadLists(QSettings &settings);
    // Opens one list and closes the other (both closed with Panels::NoneOpen).
    void OpenPanel(ResumeSourceLists::Panels panel);
    // The image panel open, the saved-scan panel closed.
    void ResetPanels() { OpenPanel(ResumeSourceLists::Panels::Images); }

public slots:
    void OnImageButtonClicked();
    void OnSavedScanButtonClicked();

protected:
    // A click anywhere on a header strip (its picture, its title) is a
    // click of its arrow.
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QFrame *HeaderStrip(QPushButton *toggle, const QString &icon, const QString &title);
    void ShowToggle(QPushButton *toggle, bool open);

    MyCustomTreeWidget *m_imageTree;
    MyCustomTreeWidget *m_scanTree;
    QTextEdit *m_details;
    QPushButton *m_imageButton;
    QPushButton *m_scanButton;
    QPushButton *m_addButton;
    QPushButton *m_removeButton;
    QPushButton *m_defaultButton;
    QLabel *m_loadingLabel;
    QLabel *m_progressLabel;
    QVBoxLayout *m_panels = nullptr;
    QHash<const QObject *, QPushButton *> m_stripToggles; // each header strip's arrow
    ResumeSourceLists *m_lists;
};
