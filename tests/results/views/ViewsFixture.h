#pragma once

// A results pane of real widgets and a small result model, filed the way the
// scan and the file-system readers file their finds, for the views' tests.

#include "device/VOLUMEINFO.h"
#include "results/model/EntryIds.h"
#include "results/model/ResultStore.h"
#include "results/views/ResultsPane.h"
#include "scan/ScanCounters.h"

#include <QString>
#include <QStringList>
#include <QWidget>

#include <atomic>
#include <memory>
#include <ostream>

// Readable failure messages for texts.
inline void PrintTo(const QString &text, std::ostream *out)
{
    *out << '"' << text.toStdString() << '"';
}
inline void PrintTo(const QStringList &texts, std::ostream *out)
{
    *out << '[' << texts.join(QStringLiteral(" | ")).toStdString() << ']';
}

class QLabel;
class QProgressBar;
class QPushButton;
class QSlider;
class QTreeWidget;
class QTreeWidgetItem;
class ResultsViews;
struct ResultsViewState;
class PictureFlow;

// Files entries into a result store (counted in the scan counters) and
// folders into a left tree.
class ModelBuilder
{
public:
    ModelBuilder(QTreeWidget *leftTree, ResultStore &store, ScanCounters &counters);

    // --- Directory-walk results (FAT, exFAT, NTFS) ---
    void AddRoot(qint64 id, qint64 parentId, const QString &name);
    void AddFolder(qint64 id, qint64 parentId, const QString &name, bool deleted = false);
    // A file; classified by its extension into the file list (photo, audio,
    // video; names without a full stop stay out of it).
    void AddFile(qint64 id, qint64 parentId, const QString &name, quint64 size, bool deleted = false,
                 bool foundBySignature = false);
    // The last added entry's record, to set dates and such.
    struct tagNTDIR *Last() const { return m_last; }

    // --- Signature-scan results ---
    void AddSignatureRoot(const QString &name);
    void AddGroupFolder(qint64 groupId, quint8 category);
    void AddTypeFolder(qint64 id, qint64 groupId, const QString &name, quint8 category);
    void AddHit(qint64 sector, qint64 folderId, const QString &name, quint64 size, const QByteArray &dateText = {});

    // Type ids and names of the small table the fixture classifies with.
    static qint64 TypeOf(const QString &name);
    static qint64 GroupOf(const QString &name);
    static QString TypeName(qint64 typeId);

    QTreeWidgetItem *ItemOf(qint64 id) const;

private:
    struct TREEITEM *File(const struct tagNTDIR &record, const QString &name);
    QTreeWidgetItem *MakeItem(qint64 id, qint64 parentId, const QString &name);

    QTreeWidget *m_tree;
    ResultStore *m_store;
    ScanCounters *m_counters;
    struct tagNTDIR *m_last = nullptr;
};

// A results pane with every widget the views touch, laid out like the
// results window's right and left panes, and the views over it and over a
// result model and busy flags of the pane's own (the window hands its
// session's and the program's).
class TestPane : public QWidget
{
public:
    TestPane();
    ~TestPane() override;

    // Made before the views, which show them, and ended after them.
    ResultStore Store;
    ScanCounters Counters;
    std::atomic<bool> WorkerBusy{false};
    std::atomic<bool> ResultsViewFilling{false};
    std::atomic<bool> PreviewRunning{false};

    ResultsPane Pane;
    std::unique_ptr<ResultsViews> Views;
    PictureFlow *Strip = nullptr;
    VOLUMEINFO Volume;

    // The state of the pane's views.
    ResultsViewState &State() const;
    // Sets the volume's file-system class and hands the volume to the views.
    void UseVolume(FsClassCode fs, const QString &name = QStringLiteral("CARD"));

    // Builds a FAT-like result: root 1 with DCIM (three JPEGs, one deleted
    // PNG), DCIM/100CANON (two JPEGs, one MOV found by signature), MUSIC
    // (two MP3s), an empty EMPTY folder and README at the root.
    void BuildFatResult();
    // Builds a signature-scan result: root 2, Photos with JPEG and PNG
    // folders, Audio with an MP3 folder.
    void BuildSignatureResult();

    QTreeWidgetItem *Left(qint64 id) const;
    QTreeWidgetItem *Row(qint64 id) const;
    // The record of the entry with this id in the pane's store.
    struct tagNTDIR &Entry(qint64 id) const;

    ModelBuilder Model;
};

// Ids of the FAT-like result.
namespace FatIds {
constexpr qint64 Root = EntryIds::FatRoot;
constexpr qint64 Dcim = 10, Canon = 11, Music = 12, Empty = 13;
constexpr qint64 Img1 = 100, Img2 = 101, Img3 = 102, DeletedPng = 103;
constexpr qint64 Canon1 = 110, Canon2 = 111, CanonMov = 112;
constexpr qint64 Song1 = 120, Song2 = 121, Readme = 130;
} // namespace FatIds

// Ids of the signature-scan result.
namespace SigIds {
constexpr qint64 Root = EntryIds::SignatureRoot;
constexpr qint64 Jpeg = 6, Png = 7, Mp3 = 8;
} // namespace SigIds
