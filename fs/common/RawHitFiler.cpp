/*
 * Files signature finds into the result tree: a "Raw Files" folder under the volume's root,
 * folders by type name below it, and the finds inside those. AddRawFileEntry asks FolderFor for a
 * folder, which makes missing levels from the top down, then counts the find and hands its record
 * to the sink. Without a sink the ids and counters still advance. Clear drops the remembered
 * folders, so the next find builds new ones.
 */
#include "fs/common/RawHitFiler.h"

#include "fs/common/FsEntrySink.h"
#include "fs/common/FsVolumeReader.h"
#include "results/model/NameSanitizer.h"
#include "formats/tagNTDIR.h"

namespace {

constexpr int KindSignature = 2;

} // namespace

RawHitFiler::RawHitFiler(FsVolumeReader &reader) : m_reader(reader)
{
}

void RawHitFiler::Clear()
{
    m_folders.clear();
    m_lastFolder.clear();
    m_folderCount.clear();
    m_rawFilesMade = false;
    m_rawFilesId = 0;
}

void RawHitFiler::MakeRawFilesFolder()
{
    tagNTDIR record;
    record.Flags = EntryFlags::Folder;
    record.Id = m_reader.TakeEntryId();
    record.ParentId = m_reader.RootId();
    // A folder made here has no place on the volume, so Location repeats its id.
    record.Location = quint64(record.Id);
    record.FoundBySignature = 1;
    m_rawFilesId = record.Id;
    QString name = m_reader.Tr("Raw Files");
    if (FsEntrySink *sink = m_reader.Sink())
        sink->AddEntryToTree(&record, name, m_reader.FileSystem(), KindSignature);
    m_rawFilesMade = true;
    ++*m_reader.Counters().Entries;
    ++*m_reader.Counters().Folders;
}

qint64 RawHitFiler::MakeTypeFolder(const QString &typeName, int number)
{
    TypeFolder folder;
    // The first folder of a type has the bare name and later ones a number: jpg, jpg1, jpg2.
    folder.Name = number == 0 ? typeName : typeName + QString::number(number);
    folder.ParentId = m_rawFilesId;
    folder.FolderId = m_reader.TakeEntryId();
    // Taken before push_back, the size is the new folder's index. The insert replaces the type's
    // earlier entry, so a full folder is not tried again.
    m_lastFolder.insert(typeName, int(m_folders.size()));
    m_folders.push_back(folder);

    tagNTDIR record;
    record.Flags = EntryFlags::Folder;
    record.Id = folder.FolderId;
    record.ParentId = folder.ParentId;
    record.Location = quint64(folder.FolderId);
    record.FoundBySignature = 1;
    QString name = NameSanitizer::Sanitize(folder.Name, qint64(folder.FolderId));
    if (FsEntrySink *sink = m_reader.Sink())
        sink->AddEntryToTree(&record, name, m_reader.FileSystem(), KindSignature);
    ++*m_reader.Counters().Entries;
    ++*m_reader.Counters().Folders;
    emit m_reader.SetStatusMsg();
    m_reader.EmitEntriesFound();
    emit m_reader.StepProgressBar();
    return folder.FolderId;
}

// The folder of the type that still has room, made (with the root and
// "Raw Files" before it) when there is none.
qint64 RawHitFiler::FolderFor(const QString &typeName)
{
    auto last = m_lastFolder.constFind(typeName);
    if (last != m_lastFolder.constEnd()) {
        TypeFolder &folder = m_folders[size_t(*last)];
        // FileCount rises only for a find that joins an existing folder; the find a folder was
        // made for adds nothing to it.
        if (folder.FileCount < FolderExtraFiles && folder.ParentId == m_rawFilesId && m_rawFilesMade) {
            ++folder.FileCount;
            return folder.FolderId;
        }
    }
    // The root comes first because "Raw Files" names it as its parent.
    if (m_reader.Tree().EnsureRoot(false)) {
        emit m_reader.SetStatusMsg();
        m_reader.EmitEntriesFound();
    }
    if (!m_rawFilesMade)
        MakeRawFilesFolder();
    const int number = m_folderCount.value(typeName, 0);
    m_folderCount.insert(typeName, number + 1);
    return MakeTypeFolder(typeName, number);
}

QString RawHitFiler::HitName(const RAWHIT &hit, const QString &recogniserName, const QString &metadataText)
{
    // The recogniser's name wins, then the metadata text, then the location: a find at 5120 with
    // neither becomes "5120.jpg" for type jpg. Only the recogniser's name is cut to 255 characters
    // here.
    QString base = recogniserName.left(255);
    if (base.isEmpty())
        base = metadataText;
    if (base.isEmpty())
        base = QString::number(hit.Location);
    // Characters above 255 each become a question mark; the type name is appended afterwards and
    // is not touched.
    for (QChar &c : base)
        if (c.unicode() > 255)
            c = QLatin1Char('?');
    return base + QLatin1Char('.') + hit.TypeName;
}

void RawHitFiler::AddRawFileEntry(const RAWHIT &hit, const QString &recogniserName, const QString &metadataText)
{
    // Done before the record takes its id, so a new folder has the lower id and reaches the sink
    // ahead of its file.
    const qint64 folderId = FolderFor(hit.TypeName);
    tagNTDIR record;
    record.Flags = EntryFlags::File;
    record.Id = m_reader.TakeEntryId();
    record.ParentId = folderId;
    record.Location = hit.Location;
    record.FoundBySignature = 1;
    record.Size = hit.Size;
    record.Preview1Offset = hit.Preview1Offset;
    record.Preview2Offset = hit.Preview2Offset;
    record.Preview1Length = hit.Preview1Length;
    record.Preview2Length = hit.Preview2Length;
    record.SetDateText(hit.DateText);
    record.Damaged = hit.Damaged;
    QString name = NameSanitizer::Sanitize(HitName(hit, recogniserName, metadataText),
                                           QString::number(hit.Location) + QLatin1Char('.') + hit.TypeName);
    // Counted before the signals below, since EmitEntriesFound reads the total as it builds its
    // text.
    const FoundCounters &c = m_reader.Counters();
    ++*c.Entries;
    ++*c.Files;
    *c.Bytes += hit.Size;
    if (FsEntrySink *sink = m_reader.Sink())
        sink->AddEntryToTree(&record, name, m_reader.FileSystem(), KindSignature);
    emit m_reader.SetStatusMsg();
    m_reader.EmitEntriesFound();
    emit m_reader.StepProgressBar();
}
