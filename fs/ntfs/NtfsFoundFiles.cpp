/*
 * Serves found files through an NtfsFileReader built for each read, on whatever context the
 * supplied function returns at that moment, and turns the reader's result into one outcome.
 */
#include "fs/ntfs/NtfsFoundFiles.h"

#include "fs/ntfs/NtfsFileReader.h"
#include "fs/ntfs/NtfsSectorLocator.h"

NtfsFoundFiles::NtfsFoundFiles(ContextFn context) : m_context(std::move(context))
{
}

NtfsFoundFiles::NtfsFoundFiles(std::shared_ptr<const NtfsReadContext> context)
    : m_context([context = std::move(context)] { return context; })
{
}

FoundFileSource::Outcome NtfsFoundFiles::Read(const tagNTDIR &entry, const WriteFn &write, const StopFn &stop,
                                              ReadReport *report) const
{
    std::shared_ptr<const NtfsReadContext> context = m_context();
    if (!context)
        return Outcome::Stopped;
    const NtfsFileReader::Outcome out = NtfsFileReader(std::move(context)).Read(entry, write, stop);
    if (report) {
        // Added, not assigned, so one report can total several reads.
        report->BadSectors += out.BadSectors;
        report->UnreadBytes += out.UnreadBytes;
        report->UnwrittenBytes += out.UnwrittenBytes;
    }
    // Tested before Stopped, because the reader sets both when the device is lost.
    if (out.SourceLost)
        return Outcome::SourceLost;
    return out.Stopped ? Outcome::Stopped : Outcome::Done;
}

bool NtfsFoundFiles::FirstDeviceSector(const tagNTDIR &entry, quint64 *sector) const
{
    return NtfsSectorLocator::Locate(m_context(), entry, sector);
}

std::shared_ptr<const FoundFileSource> NtfsFoundFiles::Detach(const tagNTDIR &) const
{
    std::shared_ptr<const NtfsReadContext> context = m_context();
    if (!context)
        return nullptr;
    // The new source holds this context itself and no longer calls the function.
    return std::make_shared<NtfsFoundFiles>(std::move(context));
}
