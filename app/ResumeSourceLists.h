#pragma once

#include "app/ImageScanSource.h"
#include "app/ResumeDetailsText.h"
#include "app/ResumeListRows.h"
#include "device/DeviceList.h"

#include <QObject>
#include <QString>

#include <functional>

class QSettings;
class QTextEdit;
class QTreeWidget;
class QTreeWidgetItem;
class QWidget;

// The resume window's two lists (disk images with their volumes, saved
// scans) and its details pane: fills them from the settings, adds a picked
// file, removes rows and takes a click as the user's choice of source. The
// window owns the widgets and hands them in; it turns the signals into the
// state of its buttons and ranges. Everything runs on the GUI thread.
class ResumeSourceLists : public QObject
{
    Q_OBJECT

public:
    // What a saved scan says about itself (from the scan-information check).
    struct SavedScanSummary
    {
        QString SourceName; // the image path, or the scanned device's name
        QString SaveTime;
    };
    // The scan-information check: true for a file the window can resume,
    // with its summary filled when summary is not null.
    using ScanFileReader = std::function<bool(const QString &path, SavedScanSummary *summary)>;
    // The reader of the program's scan-information files (their summaries);
    // the lists use it unless another is set.
    static ScanFileReader ScanInfoFiles();
    // Shows a refusal to the user (a warning box over the window by default).
    using Warner = std::function<void(const QString &title, const QString &text)>;

    // Which list panel the window opens after a load.
    enum class Panels { Images, SavedScans, NoneOpen };

    ResumeSourceLists(QTreeWidget *imageTree, QTreeWidget *savedScanTree, QTextEdit *details, QWidget *window,
                      DeviceList &devices);

    // Columns of the two lists: images six (0, 2 and 5 shown), saved scans five (0 and 2 shown).
    static void SetUpTrees(QTreeWidget *imageTree, QTreeWidget *savedScanTree);

    void SetScanFileReader(ScanFileReader reader) { m_scanReader = std::move(reader); }
    void SetWarner(Warner warner) { m_warn = std::move(warner); }
    void SetLanguage(ResumeDetailsText::Language language) { m_language = language; }

    // Rebuilds both lists from the settings and chooses the first row.
    Panels LoadLists(QSettings &settings);
    // The user opened one list (closing the other) or closed both: the
    // choice goes with the list that shows, so the details and Continue
    // never stand for a row out of sight. A row of a list that closed is no
    // longer chosen; the list that opened has its selected row chosen, or
    // else its first; with both closed nothing is chosen.
    void FollowOpenList(Panels open);
    // Adds a file the user picked (after the file dialog).
    void AddFile(const QString &path);
    bool AlreadyAdded(const QString &path) const;
    // The signature check of a picked ".dmg" file, with its warning.
    bool CheckValidImage(const QString &path);

    QString SelectedPath() const { return m_selectedPath; }
    int SelectedKind() const { return m_selectedKind; }
    // The chosen record of the device list (0: none); kept as a number so a
    // device reload cannot leave the window holding a released record.
    quint32 SelectedDeviceNumber() const { return m_selectedDevice; }

public slots:
    void OnAdd();    // the file dialog, then AddFile
    void OnRemove(); // takes the selected row out (until the next load)
    void OnImageClicked(QTreeWidgetItem *row, int column);
    void OnSaveScanClicked(QTreeWidgetItem *row, int column);
    void OnItemDoubleClicked(QTreeWidgetItem *row, int column);
    void ShowInfo();

signals:
    // A row was chosen: Scan and Continue are offered when canContinue, Remove
    // when canRemove; scanOptions shows the file-group boxes and the advanced
    // settings (images and their volumes).
    void ChoiceChanged(const QString &path, int kind, bool canContinue, bool canRemove, bool scanOptions);
    // Nothing is chosen any more: Scan, Continue and the advanced settings off, details cleared.
    void ChoiceCleared();
    // An image or a volume of one became the source: the record's number and
    // its scan range (end one past the last sector).
    void SourceChosen(quint32 deviceNumber, quint64 firstSector, quint64 endSector);
    // A double-click asks for Continue.
    void ContinueRequested();

private:
    QTreeWidgetItem *AddRow(QTreeWidget *tree, QTreeWidgetItem *parent, const ResumeListRow &row);
    void AddImageRow(const ResumeListRow &row, bool choose);
    void AddSavedScanRow(const ResumeListRow &row, bool choose);
    void DeselectAll();
    void ClearChoice();
    void TakeFromList(QTreeWidget *tree, QTreeWidgetItem *row);
    bool ShowImageDetails(const QString &path);
    bool ShowImageVolumeDetails(const QString &path, quint64 startSector);
    bool ShowScanFileDetails(const QString &path);
    void WritePane(const ResumeDetailsText::Pane &pane);
    // The image at path as the window's only source (and its volumes); null
    // after the refusal was shown.
    VolumeRef OpenImage(const QString &path, ImageScanSource::Listing listing);
    void Warn(const QString &text, const QString &title = QString());

    QTreeWidget *m_imageTree;
    QTreeWidget *m_scanTree;
    QTextEdit *m_details;
    QWidget *m_window;
    DeviceList &m_devices;
    ScanFileReader m_scanReader;
    Warner m_warn;
    ResumeDetailsText::Language m_language = ResumeDetailsText::Language::Other;
    QString m_selectedPath;
    int m_selectedKind = 0;
    quint32 m_selectedDevice = 0;
};
