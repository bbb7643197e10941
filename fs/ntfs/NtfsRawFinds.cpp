/*
 * Files finds under one "Raw Files" folder, in a folder per type that continues in numbered ones
 * once full. Add gets its parent from FolderFor, which has MakeFolder create a folder when none of
 * that name exists. Folders and files draw their ids from one running counter, so Start comes
 * first, with a first id from which all later ones are free.
 */
#include "fs/ntfs/NtfsRawFinds.h"

#include "fs/ntfs/NtfsMft.h"

#include <QCoreApplication>

NtfsRawFinds::NtfsRawFinds(NtfsPublisher &publisher) : m_publisher(publisher)
{
}

void NtfsRawFinds::Start(quint64 firstId)
{
    m_nextId = firstId;
    m_rawFilesMade = false;
    m_rawFilesId = 0;
    m_folders.clear();
}

qint64 NtfsRawFinds::MakeFolder(const QString &name)
{
    m_publisher.StartTree();
    if (!m_rawFilesMade) {
        tagNTDIR raw;
        raw.Id = qint64(m_nextId++);
        raw.Location = quint64(raw.Id);
        raw.ParentId = qint64(NtfsMft::RootRecord);
        raw.Flags = EntryFlags::Folder;
        raw.FoundBySignature = 1;
        m_rawFilesId = raw.Id;
        m_rawFilesMade = true;
        m_publisher.AddFolder(raw, QCoreApplication::translate("NTFileSys", "Raw Files"),
                              NtfsEntrySink::KindSignature);
    }
    tagNTDIR folder;
    folder.Id = qint64(m_nextId++);
    folder.Location = quint64(folder.Id);
    folder.ParentId = m_rawFilesId;
    folder.Flags = EntryFlags::Folder;
    folder.FoundBySignature = 1;
    m_publisher.AddFolder(folder, name, NtfsEntrySink::KindSignature, true);
    m_folders.insert(name, TypeFolder{folder.Id, 0});
    return folder.Id;
}

qint64 NtfsRawFinds::FolderFor(const QString &typeName)
{
    QString name = typeName;
    for (int n = 1;; ++n) {
        auto it = m_folders.find(name);
        if (it == m_folders.end())
            return MakeFolder(name);
        // The file that makes a folder leaves Count at 0, and a Count equal to the limit still
        // passes, so a folder takes FolderLimit + 2 files. After that the names tried are the
        // type's with 1, 2 and so on added.
        if (it->Count <= FolderLimit) {
            ++it->Count;
            return it->Id;
        }
        name = typeName + QString::number(n);
    }
}

void NtfsRawFinds::Add(const NtfsFind &find, quint64 location)
{
    // May use up ids itself: starting at 100, the first find gets "Raw Files" 100, its type folder
    // 101 and the file 102.
    const qint64 parent = FolderFor(find.TypeName);
    tagNTDIR file = find.Record;
    file.Id = qint64(m_nextId++);
    file.ParentId = parent;
    file.Location = location;
    file.Flags = EntryFlags::File;
    file.FoundBySignature = 1;
    if (file.DateText.isEmpty() && !find.MetadataText.isEmpty())
        file.SetDateText(find.MetadataText.toLatin1());
    const QString base = find.MetadataText.isEmpty() ? QString::number(location)
                                                     : find.MetadataText.left(MaxBaseNameChars);
    m_publisher.AddFile(file, base + QLatin1Char('.') + find.TypeName, NtfsEntrySink::KindSignature, true);
}
