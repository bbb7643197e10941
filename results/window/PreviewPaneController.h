#pragma once

// The previews of the results window: the picture of the selected find, the
// first picture after a scan, the running preview during a scan and the
// thumbnails of the list view. The window's slots of those names forward
// here. Copies, conversions and decoding run on the preview worker; this
// class, on the GUI thread, only decides what to ask for and places what
// comes back, so the window never waits on a device.

#include "formats/tagNTDIR.h"
#include "preview/PreviewSource.h"

#include <QHash>
#include <QImage>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class CameraRawDecoder;
class DestinationFs;
class GlobalApp;
struct ResultsViewState;
class PreviewEngine;
class QConvertImageThread;
class QLabel;
class QListWidget;
class FoundFileSource;
class QPreviewThread;
class QTreeWidget;
class ScanSession;

class PreviewPaneController : public QObject
{
    Q_OBJECT

public:
    // The least room between the words said in place of a picture and
    // either edge of the pane.
    static constexpr int TextMargin = 16;

    struct Widgets
    {
        QLabel *Picture = nullptr;        // the picture area of the right pane
        QLabel *RunningPicture = nullptr; // the running preview of the scan pane
        QTreeWidget *Details = nullptr;   // details view: name, kind, id in columns 0, 1, 2
        QListWidget *List = nullptr;      // list, column and thumbnail view of ImageItems
    };

    // view: the state of the window's views (active view, thumbnail size);
    // fs: the destination layer that creates the preview copies; raw: the
    // camera RAW decoder (may be null).
    PreviewPaneController(ScanSession &session, GlobalApp &app, ResultsViewState &view,
                          std::shared_ptr<DestinationFs> fs,
                          std::shared_ptr<const CameraRawDecoder> raw, const Widgets &widgets,
                          QObject *parent = nullptr);
    ~PreviewPaneController() override;

    // What other parts of the window plug in (quick preview, placeholders).
    // Unset: the quick preview is not started, the placeholders are the
    // click-to-preview picture and a "No Preview" text.
    std::function<void(qint64 id, const QString &name, bool video)> PreviewMedia;
    std::function<void()> StopMedia;
    std::function<void()> ShowClickToPreview;
    std::function<void()> ShowNoPreview;

    // A new scan or a reset view: pending work is forgotten.
    void ResetForScan();
    // The stop of the window's worker (before the window goes).
    void Stop();

    // --- Selection (details and column views) ---
    void OnSelectionChange(bool fromColumnView);
    // A click on a row: a row the program selected (which shows no player)
    // is shown again as the user's own choice; a sound or movie the user
    // chose before plays again; the click that chose a row leaves it as
    // its selection showed it.
    void OnRowClicked(bool fromColumnView);
    // --- First picture after a scan ---
    // File-system finds: the worker tries the candidates in turn (the photo
    // finds the model holds, at most FirstPictureTries of them) and the
    // first picture that loads is placed; then shown(id) is called, or
    // shown(0) when none loaded (the pane is left as it was). False, and
    // shown is never called, when no candidate is such a photo.
    bool ShowPreviewImage(const QList<qint64> &candidates, std::function<void(qint64 id)> shown);
    // Sector-run finds: the first of the details view's rows (at most 101)
    // whose picture loads.
    void PreviewFirstItem();
    // --- Running preview ---
    // Sector-run finds (signature and HFS+ scans).
    void RequestRunningPreview(const tagNTDIR &record, const QString &typeName);
    // A find of a FAT, exFAT or NTFS scan, read through files (a source the
    // scan's thread detached from its reader, so the walk may go on).
    void RequestFileSystemPreview(const tagNTDIR &record, std::shared_ptr<const FoundFileSource> files);
    // --- Thumbnails ---
    void OnThumbSliderValueUpdate(int value);
    void OnStepChange(int value);
    void RequestThumbnailPass();
    void ThumbnailPass();

    // Points the engine at the volume of the scan shown.
    void RefreshSource();
    // A sound or movie whose copy for the player could not be read: the
    // pane says so, as for a picture (sourceLost: the source stopped
    // answering).
    void ShowMediaUnreadable(bool sourceLost);

    PreviewEngine &Engine() { return *m_engine; }
    QPreviewThread &Worker() { return *m_worker; }
    QConvertImageThread &Deferral() { return *m_deferral; }
    // The id of the find whose picture the pane shows; 0: none.
    qint64 ShownId() const { return m_shownId; }

    // The preview settings; a missing key reads as false.
    static bool ReadSetting(const char *key);

signals:
    // A picture of this find was placed in the pane (id 0: the no-preview
    // placeholder was shown).
    void PicturePlaced(qint64 id);
    // A thumbnail pass's pictures are all in.
    void ThumbnailsDone();

private:
    bool FileSystemFinds() const;
    std::optional<tagNTDIR> RecordOf(qint64 id) const;
    QStringList UserTypes() const;
    // Whether the view's selection comes from the user's own click or key.
    bool UserSelected(bool fromColumnView) const;
    // The mouse presses the view has had (UserInputView::PressCount).
    quint64 PressCount(bool fromColumnView) const;
    bool PreviewsRowsOf(bool fromColumnView) const;
    bool SelectedItem(bool fromColumnView, QString *name, qint64 *id, bool *isFile) const;
    // caption, when given, is written over the foot of the picture.
    void PlacePicture(const QImage &image, const QString &name, bool kodakRule, qint64 id,
                      const QString &caption = QString());
    // In place of a picture, the words that the find could not be read
    // (picture: it is a photo, else a sound or movie), wrapped at least
    // TextMargin pixels from either edge of the pane.
    void ShowUnreadable(bool sourceLost, bool picture = true);
    void ShowClickHint();
    void ShowNoPicture();
    void StopQuickPreview();
    QSize ThumbSize() const;

    void OnSelectionReady(quint64 ticket, qint64 id, QImage image, bool sourceLost, bool partlyUnread);
    void OnFirstPictureReady(quint64 ticket, qint64 id, QImage image);
    void OnThumbnailReady(quint64 ticket, qint64 id, QImage image, bool sourceLost);

    ScanSession &m_session;
    GlobalApp &m_app;
    ResultsViewState &m_view;
    Widgets m_widgets;
    std::shared_ptr<DestinationFs> m_fs;
    std::unique_ptr<PreviewEngine> m_engine;
    QPreviewThread *m_worker = nullptr;
    QConvertImageThread *m_deferral = nullptr;
    quint64 m_ticket = 0;
    quint64 m_selectionTicket = 0;
    quint64 m_firstTicket = 0;
    quint64 m_thumbTicket = 0;
    bool m_firstKodak = false;
    QString m_selectionName;
    QHash<qint64, QString> m_firstNames;
    std::function<void(qint64 id)> m_firstShown; // of a file-system request
    QHash<qint64, int> m_thumbRows; // entry id -> list row of the pass
    int m_thumbsLeft = 0;
    qint64 m_shownId = 0;
    qint64 m_userChosenId = 0; // the selected row, when the user chose it
    quint64 m_chosenAtPress = 0; // the view's press count when the user chose it
};
