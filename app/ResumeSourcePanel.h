#pragma once

#include "app/ResumeSourceLists.h"

#include <QWidget>

class QPushButton;
class QTextEdit;
class QTreeWidget;

// The lists and details of the resume window as one widget: the image list
// and the saved-scan list under their group buttons (one panel open at a
// time), Add and Remove, and the details pane. The resume window embeds it
// (or hands its own form widgets to a ResumeSourceLists) and listens to
// Lists()'s signals.
class ResumeSourcePanel : public QWidget
{
    Q_OBJECT

public:
    explicit ResumeSourcePanel(DeviceList &devices, QWidget *parent = nullptr);

    ResumeSourceLists *Lists() const { return m_lists; }
    QTreeWidget *ImageTree() const { return m_imageTree; }
    QTreeWidget *SavedScanTree() const { return m_scanTree; }
    QTextEdit *InformationTextEdit() const { return m_details; }
    QPushButton *ImageGroupButton() const { return m_imageButton; }
    QPushButton *SavedScanGroupButton() const { return m_scanButton; }
    QPushButton *AddButton() const { return m_addButton; }
    QPushButton *RemoveButton() const { return m_removeButton; }

    // Loads both lists and opens the panel the load asks for.
    void LoadLists(QSettings &settings);
    // Opens one list and closes the other (both closed with Panels::NoneOpen).
    void OpenPanel(ResumeSourceLists::Panels panel);

private slots:
    void OnImageButtonClicked();
    void OnSavedScanButtonClicked();

private:
    QTreeWidget *m_imageTree;
    QTreeWidget *m_scanTree;
    QTextEdit *m_details;
    QPushButton *m_imageButton;
    QPushButton *m_scanButton;
    QPushButton *m_addButton;
    QPushButton *m_removeButton;
    ResumeSourceLists *m_lists;
};
