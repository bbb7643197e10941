/*
 * Counts what the passes find, hands each entry to the sink and sends progress news at the pace
 * the pacer allows. AddFolder and AddFile start the tree, raise the shared counters, pass the
 * record on and leave it to Added whether news is due. With no sink, the counting and the news
 * still go on.
 */
#include "fs/ntfs/NtfsPublisher.h"

#include "fs/ntfs/NtfsEntrySink.h"
#include "results/model/EntryIds.h"
#include "formats/tagNTDIR.h"

#include <QCoreApplication>

NtfsPublisher::NtfsPublisher(const NtfsScanEnvironment &env, NtfsCounters counters, NtfsEvents &events)
    : m_sink(env.Sink), m_aborted(env.Aborted), m_counters(counters), m_events(events),
      m_entriesFound(QLatin1Char(' ') + QCoreApplication::translate("NTFileSys", "Entries Found"))
{
}

QString NtfsPublisher::ProgressText() const
{
    return QString::number(Entries()) + m_entriesFound;
}

void NtfsPublisher::StartTree()
{
    // The entry count itself tells whether the root was made, so a scan has to begin with it at
    // zero.
    if (Entries() != 0)
        return;
    if (m_treeMaximum != 0) {
        m_events.MaxProgress(ulong(m_treeMaximum));
        m_events.Progress(1);
    }
    ++*m_counters.Entries;
    ++*m_counters.Folders;
    m_folders.insert(EntryIds::NtfsRoot);
    if (m_sink)
        m_sink->CreateRoot();
}

void NtfsPublisher::Added(bool step)
{
    if (m_pacer.Note(step))
        FlushProgress();
}

void NtfsPublisher::FlushProgress()
{
    ulong steps = 0;
    if (!m_pacer.Take(&steps))
        return;
    if (steps)
        m_events.Steps(steps);
    m_events.StatusChanged();
    m_events.Stage(ProgressText());
}

void NtfsPublisher::AddFolder(tagNTDIR &record, const QString &name, int kind, bool step)
{
    // Comes before the counters rise: with a count above zero StartTree returns at once and no
    // root would be made.
    StartTree();
    ++*m_counters.Entries;
    ++*m_counters.Folders;
    m_folders.insert(record.Id);
    if (m_sink)
        m_sink->AddEntry(record, name, kind);
    Added(step);
}

void NtfsPublisher::AddFile(tagNTDIR &record, const QString &name, int kind, bool step)
{
    StartTree();
    ++*m_counters.Entries;
    ++*m_counters.Files;
    *m_counters.Bytes += record.Size;
    if (m_sink)
        m_sink->AddEntry(record, name, kind);
    Added(step);
}
