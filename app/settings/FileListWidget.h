#pragma once

#include "formats/USERHEADER.h"

#include <QWidget>

#include <array>

class GlobalApp;
class QCheckBox;
class QFrame;
class QLabel;
class QPushButton;
class QScrollArea;
class QTableWidget;
class QTableWidgetItem;

// The file-type page of the advanced settings: the photo, audio and video
// types of the master header list in three folding tables with a check box
// per type and per group. A tick changes the master list at once; the scan
// list takes the choice when the dialog is confirmed or closed
// (ApplyFileTypeSelection). One row per type id: a type whose signature has
// several forms is switched as one.
class FileListWidget : public QWidget
{
    Q_OBJECT

public:
    static constexpr int TableHeight = 250;
    enum GroupIndex { PhotoGroup = 0, AudioGroup = 1, VideoGroup = 2 };

    FileListWidget(GlobalApp &app, QWidget *parent);

    // Rebuilds the tables from the master list; the photo table opens.
    void InitFileLists();
    // Ids 38 to 46 follow id 37, then the scan list takes every record's
    // enabled flag from the master list. Returns the group tallies in the
    // order photo, audio, video.
    std::array<Qt::CheckState, 3> ApplyFileTypeSelection();

    // Opens or closes a group's table (at most one is open).
    void ToggleGroup(GroupIndex group);
    // A click on a group's check box.
    void SetGroupChecked(GroupIndex group, bool checked);
    // The tally of a group's rows: none, some or all checked.
    Qt::CheckState GroupTally(GroupIndex group) const;

    struct Group
    {
        HeaderGroup Code;
        QFrame *Frame = nullptr;
        QPushButton *Button = nullptr;
        QCheckBox *CheckBox = nullptr;
        QTableWidget *Table = nullptr;
    };
    const Group &GroupAt(GroupIndex g) const { return m_groups[size_t(g)]; }
    int ContentHeight() const { return m_contentHeight; }

private:
    void BuildGroup(GroupIndex g, const QString &title, const QColor &colour);
    void FillTable(GroupIndex g);
    static void FitColumns(QTableWidget *table);
    void OnItemChanged(GroupIndex g, QTableWidgetItem *item);
    void UpdateGroupCheckBox(GroupIndex g);
    static bool Listed(GroupIndex g, const USERHEADER &h);
    void SetTypeEnabled(quint8 typeId, bool enabled);

    GlobalApp &m_app;
    std::array<Group, 3> m_groups;
    QScrollArea *m_scrollArea = nullptr;
    QLabel *m_contents = nullptr;
    QFrame *m_information = nullptr;
    int m_contentHeight = 0;
    bool m_filling = false;
};
