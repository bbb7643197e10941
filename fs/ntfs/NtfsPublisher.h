#pragma once

#include "fs/common/ProgressPacer.h"
#include "fs/ntfs/NtfsEntrySink.h"
#include "fs/ntfs/NtfsScanEnvironment.h"

#include <QSet>
#include <QString>
#include <QtGlobal>

struct tagNTDIR;

// The progress a scan reports; NTFileSys turns each into its signal.
class NtfsEvents
{
public:
    virtual ~NtfsEvents() = default;
    virtual void MaxProgress(ulong value) = 0;
    virtual void Progress(ulong value) = 0;
    virtual void Stage(const QString &text) = 0;
    virtual void Stage(const QString &status, const QString &elapsed, const QString &remaining) = 0;
    virtual void StatusChanged() = 0;
    virtual void Step() = 0;
    // steps steps at once (paced news); by default as many single steps.
    virtual void Steps(ulong steps)
    {
        for (ulong i = 0; i < steps; ++i)
            Step();
    }
};

// How every pass files what it finds: the root of the tree before the first
// entry, the found totals, the status and progress texts (paced: at most one
// news an interval, see ProgressPacer; FlushProgress sends what is left, so
// the last news of a pass is exact), and the folders already in the model
// (by id).
class NtfsPublisher
{
public:
    NtfsPublisher(const NtfsScanEnvironment &env, NtfsCounters counters, NtfsEvents &events);

    // The progress maximum given when the tree starts (the MFT's record
    // count); 0: the tree's start leaves the progress alone (the sweeps).
    void SetTreeProgressMaximum(quint64 value) { m_treeMaximum = value; }
    // Makes the root once, before the first entry (counts as a folder).
    void StartTree();
    // Files a folder; step: one step of the progress bar after it.
    void AddFolder(tagNTDIR &record, const QString &name, int kind, bool step = false);
    // Files a file.
    void AddFile(tagNTDIR &record, const QString &name, int kind, bool step = false);

    bool IsFolderAdded(qint64 id) const { return m_folders.contains(id); }
    // A file added before is marked damaged where it was filed.
    void MarkDamaged(qint64 id)
    {
        if (m_sink)
            m_sink->MarkDamaged(id);
    }
    // A folder in the model (the root included) whose listing could not be
    // read whole is marked damaged where it was filed.
    void MarkFolderNotReadWhole(qint64 id)
    {
        const bool first = !m_foldersNotWhole;
        m_foldersNotWhole = true;
        if (!m_sink)
            return;
        m_sink->MarkDamaged(id);
        if (first)
            m_sink->NoteListingsNotWhole();
    }
    // Whether a folder was marked so in this scan.
    bool FoldersNotWhole() const { return m_foldersNotWhole; }
    // The search by content went over the clusters in use that nothing
    // listed holds.
    void NoteUnlistedSearched()
    {
        if (m_sink && m_foldersNotWhole)
            m_sink->NoteUnlistedSearched();
    }
    void NoteFolderAdded(qint64 id) { m_folders.insert(id); }
    // Ids of folders in the model: the root, and every folder added.
    const QSet<qint64> &AddedFolders() const { return m_folders; }

    // Sends the news held back by the pacing: the totals, the entries text
    // and the steps taken since the last news. Each pass calls it at its end.
    void FlushProgress();

    // "<entries> Entries Found".
    QString ProgressText() const;
    quint32 Entries() const { return m_counters.Entries->load(); }
    NtfsEvents &Events() { return m_events; }
    bool Aborted() const { return m_aborted && m_aborted(); }
    const std::function<bool()> &AbortTest() const { return m_aborted; }

private:
    void Added(bool step);

    NtfsEntrySink *m_sink;
    std::function<bool()> m_aborted;
    NtfsCounters m_counters;
    NtfsEvents &m_events;
    quint64 m_treeMaximum = 0;
    QSet<qint64> m_folders;
    QString m_entriesFound;
    ProgressPacer m_pacer;
    bool m_foldersNotWhole = false;
};
