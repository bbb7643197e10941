#pragma once

#include "device/VOLUMEINFO.h"
#include "results/model/FileTypeClassifier.h"
#include "results/model/ResultStore.h"
#include "formats/tagNTDIR.h"

#include <QHash>
#include <QList>
#include <QMetaType>
#include <QObject>
#include <QSet>
#include <QString>

#include <functional>
#include <optional>

struct TREEITEM;

// One item of the results window's left-hand tree, as the model decides it.
// The model never makes widgets: it sends each node (queued) to the GUI
// thread, which makes the QTreeWidgetItem under the node numbered
// ParentSerial (top level when 0) and keeps its own index of the items.
struct LeftTreeNode
{
    quint64 Serial = 0;        // unique per node, counted from 1
    quint64 ParentSerial = 0;  // node this one goes under; 0 = top level
    qint64 Id = 0;             // column 1
    qint64 ParentId = 0;       // column 2
    QString Label;             // column 0
    QString ToolTip;           // empty: none
    QString Icon;              // resource path of the icon
    bool CountColumn = false;  // column 5 holds "0" (folders whose counts are shown)
    bool ExpandParent = false; // expand the parent item (a collapsed group opens again)
    bool Expand = false;       // expand the new item itself
};
Q_DECLARE_METATYPE(LeftTreeNode)

// File count to show after a folder's label, "JPEG (12)".
struct FolderCountLabel
{
    qint64 Id = 0;
    quint32 Count = 0;
};

// The operations of the result model: adding the entries of file-system
// readers and of signature scans, classifying files by extension, the folders
// of signature scans, the per-folder counts and the reset. The containers are
// those of a ResultStore; every operation holds its ModelMutex while it
// touches them, so producers on worker threads and the GUI may call in at any
// time. The results window forwards its operations of the same names here.
//
// Names from a disk pass NameSanitizer before they enter the model.
class ResultModel : public QObject
{
    Q_OBJECT

public:
    // File system of an entry, as the readers pass it.
    enum FileSystem { FsFat = 1, FsNtfs = 2, FsExFat = 3 };
    // How the entry was found.
    enum EntryKind { KindDirectory = 1, KindSignature = 2 };

    // Ids of the per-type folders of a signature scan: this base plus the
    // scan's folder number (6, 7, ...). Far above every sector number, so a
    // folder never shares its id with a find (whose id is its start sector).
    static constexpr qint64 SignatureFolderIdBase = qint64(1) << 62;

    explicit ResultModel(ResultStore &store, QObject *parent = nullptr);
    ~ResultModel() override;

    // --- Set-up of a scan (GUI thread, while no producer runs) ---
    // The volume the window works on: names the root entries. Null: none.
    void SetScanVolume(const VOLUMEINFO *volume);
    // Before every scan or load: closes the model until a root entry opens it,
    // restarts the entry and JPEG counts and the issued type ids, forgets the
    // left-tree nodes (LeftTreeReset).
    void ResetForScan();
    // Whether photos of file-system walks are previewed while the scan runs
    // ("ShowPreviewDuringScanning", handed over by the scan's session);
    // off until set.
    void SetShowPreview(bool show);
    // How the first sector of a file-system entry is found (readers' cluster
    // and MFT arithmetic); without one, deleted photos are not re-parsed.
    using SectorLocator = std::function<bool(const tagNTDIR &entry, int fileSystem, quint64 *sector)>;
    void SetSectorLocator(SectorLocator locator);
    // How the embedded previews of a deleted photo (or of a live camera RAW
    // file that has none yet) are found again: given the
    // device and the first sector of the file, fills the preview fields of
    // previews and returns true. Installed by the scan layer (the model
    // knows no recogniser); without one, deleted photos are not re-parsed.
    // `scan` counts the scans (ResetForScan): what the reparser builds for
    // one scan (its signature index, its read-ahead) serves every file of
    // that scan and is built again when the count moves on.
    using PhotoReparser =
        std::function<bool(const QString &devicePath, quint64 sector, quint64 scan, tagNTDIR *previews)>;
    void SetPhotoReparser(PhotoReparser reparser);

    // --- File-system entries ---
    void CreateRootEntry(int fileSystem);
    // Adds a copy of the record under its ParentId. The caller keeps the
    // record and the name; the record's CheckState1 becomes 3, exFAT flags are
    // normalised, a re-parsed deleted photo or live camera RAW file without
    // embedded previews gets its preview fields, and an
    // empty name receives the decimal id.
    void AddEntryToTree(tagNTDIR *record, QString &name, int fileSystem, int kind);
    // The same for a zero-terminated UTF-16 name in the caller's array of at
    // least 260 units (an empty one receives the decimal id, without zero).
    void AddEntryToTree(tagNTDIR *record, ushort *name, int fileSystem, int kind);

    // --- Signature scans ---
    // Files one find of a signature scan: the record (Id and Location its
    // start sector, ParentId its per-type folder) under the given name.
    void AddSignatureHit(const tagNTDIR &record, const QString &name);
    // One more file in a per-type folder's count (RawFolderList).
    void CountFileInFolder(qint64 folderId);
    // The labels' counts: every per-type folder, then the three group folders
    // with the sums of their per-type folders.
    QList<FolderCountLabel> FolderCountLabels() const;
    // "JPEG (3)" from "JPEG" or from "JPEG (2)".
    static QString RelabelText(const QString &label, quint32 count);

    // --- Reset ---
    // The running previews of file-system scans count photos from 0 again
    // (a new results window).
    void RestartPreviewSampling();
    // Empties the model (ExtraTypeHash excepted) and forgets the left-tree nodes.
    void ClearResultModel();

    // --- Left-hand tree ---
    QList<LeftTreeNode> LeftTreeNodes() const;

    // --- Classification (locked wrappers) ---
    qint64 GetFileTypeId(const QString &name);
    qint64 GetFileGroupId(const QString &name) const;
    QString GetExtensionName(qint64 typeId) const;
    bool IsTypeSeen(quint32 typeId) const;

    // --- Small operations ---
    static int GetUnicodeNameLength(const ushort *name);   // units before the zero, at most 255
    static int GetTextFieldLength(const char *text);       // bytes with the zero, at most 32
    static quint32 ReadBigEndianU32(const void *p);

    // The group folder id of a hit category (2 audio, 3 video, other photo).
    static qint64 GroupFolderId(int category);

public slots:
    // Root of a signature or HFS+ scan (id 2, parent 0).
    void SetDirTreeItem();
    // The group folder "Photos", "Audio" or "Video" (category 1, 2, 3).
    void SetDirTreeItem(char category, uint groupId);
    // A per-type folder of a signature scan under its group; writes the
    // category into the caller's record. Runs on the caller's thread.
    void GetDirRawRecovery(tagNTDIR *record, const QString &name, char category);

signals:
    void LeftTreeNodeAdded(const LeftTreeNode &node);
    void LeftTreeReset();
    // A running preview of a file-system find is wanted (the window asks its
    // preview thread).
    void PreviewRequested(const tagNTDIR &record, int fileSystem);

private:
    struct PendingSignals;
    void ForgetLeftTree(PendingSignals &out);
    TREEITEM *FileHolder(TREEITEM *holder);
    void MakeRoot(tagNTDIR &record, const QString &name, PendingSignals &out);
    void MakeGroupFolder(int category, qint64 groupId, PendingSignals &out);
    LeftTreeNode &AddNode(qint64 id, qint64 parentId, quint64 parentSerial, PendingSignals &out);
    QString RootNameForFileSystem() const;
    QString RootNameForSignatureScan() const;
    static bool WantsPreviewReparse(const tagNTDIR &record, const QString &name);
    void ReparsePhotoPreviews(tagNTDIR *record, int fileSystem) const;
    quint64 AddFolderNode(const tagNTDIR &record, const QString &name, PendingSignals &out);
    qint64 Classify(tagNTDIR &working, const QString &name, bool &typed);
    TREEITEM *FileEntry(const tagNTDIR &working, const QString &name, bool typed);
    void NoteFirstJpegAndPreview(const tagNTDIR &entry, qint64 group, const QString &name, int fileSystem,
                                 PendingSignals &out);
    void Emit(const PendingSignals &out);

    ResultStore &m_store;
    FileTypeClassifier m_classifier;
    std::optional<VOLUMEINFO> m_volume;
    SectorLocator m_locator;
    PhotoReparser m_reparser;
    quint64 m_scanSerial = 0; // moves on at every ResetForScan
    bool m_showPreview = false;
    quint32 m_entryCount = 0;
    quint64 m_firstJpegCount = 0;
    quint32 m_previewSampleCounter = 0;

    // Left-hand tree, data side.
    QList<LeftTreeNode> m_nodes;
    QHash<qint64, quint64> m_firstNodeOfId;   // first node in tree order with the id
    QHash<qint64, quint64> m_lastNodeOfId;    // node made last with the id
    quint64 m_nextSerial = 1;
    quint64 m_modelRootNode = 0;              // where new group folders go
    QHash<qint64, qint64> m_typeFolderGroup;  // per-type folder id -> group folder id
    QHash<qint64, qsizetype> m_folderCountAt; // per-type folder id -> its node in RawFolderList
};
