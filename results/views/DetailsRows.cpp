/*
 * Turns one scan record, or a folder name with its ids, into a finished row item that no view
 * holds yet. FileRow gathers kind text, size, icon, dates and check state; for the dates it asks
 * EntryDates, which picks the source from the file system class given at construction and from
 * whether the record was found by signature. FolderRow does a shorter job for folders shown
 * without dates. FileRow is const but may change the remembered icon, so one maker must not serve
 * two threads at once. The caller owns a returned row until it adds it to a tree.
 */
#include "results/views/DetailsRows.h"

#include "device/DateConversion.h"
#include "formats/tagNTDIR.h"
#include "results/views/CheckCodes.h"
#include "results/views/DetailsColumn.h"
#include "results/views/DetailsRowItem.h"
#include "results/views/KindIcons.h"

#include <QCoreApplication>

namespace {

constexpr Qt::ItemFlags RowFlags = Qt::ItemIsSelectable | Qt::ItemIsUserCheckable | Qt::ItemIsEnabled;

QString Tr(const char *text)
{
    // Translations are looked up by this context and the exact source text; changing either one
    // loses the translation and shows the English text.
    return QCoreApplication::translate("ScanResults", text);
}

} // namespace

DetailsRows::DetailsRows(FsClassCode fsClass)
    : m_fsClass(fsClass)
    , m_folderIcon(KindIcons::Picture(KindIcons::Folder))
    , m_kinds{KindText(false, false), KindText(false, true), KindText(true, false), KindText(true, true)}
{
    // EntryDates reads the clock only in its NTFS branch, which tests the same class, so the
    // optional is filled whenever it is dereferenced.
    if (fsClass == FsClassCode::Ntfs)
        m_clock.emplace(QTimeZone::systemTimeZone());
}

namespace {

// A FILETIME (100 ns units since 1601-01-01 UTC) as the clock's wall time;
// false for 0, which is no date.
bool FileTimeToWall(quint64 fileTime, LocalClock &clock, DATETIMEREC *wall)
{
    if (fileTime == 0)
        return false;
    // Dividing first drops the fraction of a second and keeps the value small enough for a signed
    // number. 116444736000000000 gives 11644473600 seconds, less this offset 0, which is
    // 1970-01-01 00:00 UTC.
    constexpr qint64 secondsFrom1601To1970 = 11644473600;
    *wall = clock.ToWall(qint64(fileTime / 10000000ull) - secondsFrom1601To1970);
    return true;
}

} // namespace

QIcon DetailsRows::KindIcon(const QString &name, quint8 flags, quint8 deleted, quint8 category) const
{
    // Only plain, not deleted files with an extension are looked up by it.
    if ((flags & 0xF0) != 0x20 || deleted || !name.contains(QLatin1Char('.')))
        return KindIcons::GetKindIcon(name, flags, deleted, category);
    const QString key = KindIcons::CacheKey(name);
    // Only one icon is remembered, so a run of names with the same key asks once, while
    // alternating keys ask every time.
    if (key != m_lastIconKey) {
        m_lastIcon = KindIcons::GetKindIcon(name, flags, deleted, category);
        m_lastIconKey = key;
    }
    return m_lastIcon;
}

QString DetailsRows::KindText(bool folder, bool deleted)
{
    if (folder)
        return deleted ? Tr("Deleted Folder") : Tr("Folder");
    return deleted ? Tr("Deleted File") : Tr("File");
}

DetailsRows::Dates DetailsRows::EntryDates(const tagNTDIR &record) const
{
    Dates dates;
    // A signature find takes the text branch at the end on every file system, as do entries of a
    // class without a branch of its own.
    const bool fsEntry = !record.FoundBySignature;
    if (m_fsClass == FsClassCode::Fat && fsEntry) {
        // One word that is not zero is enough: a time of 0 beside a real date is midnight, not a
        // missing date.
        if (record.CreatedTime != 0 || record.CreatedDate != 0) {
            DosDateTimeToDate(&dates.Created, record.CreatedTime, record.CreatedDate);
            dates.HasCreated = true;
        }
        if (record.ModifiedTime != 0 || record.ModifiedDate != 0) {
            DosDateTimeToDate(&dates.Modified, record.ModifiedTime, record.ModifiedDate);
            dates.HasModified = true;
        }
    } else if (m_fsClass == FsClassCode::ExFat && fsEntry) {
        // exFAT keeps a 32-bit timestamp (DOS date and time) in the date word.
        ExFatTimestampToDate(&dates.Created, record.CreatedDate);
        ExFatTimestampToDate(&dates.Modified, record.ModifiedDate);
        // The records above are filled even from a zero timestamp, so readers must go by these
        // flags and not by the records.
        dates.HasCreated = record.CreatedDate != 0;
        dates.HasModified = record.ModifiedDate != 0;
    } else if (m_fsClass == FsClassCode::Ntfs && fsEntry) {
        // The whole FILETIME: its upper half in the date word, its lower half in the time word.
        dates.HasCreated = FileTimeToWall((quint64(record.CreatedDate) << 32) | record.CreatedTime, *m_clock,
                                          &dates.Created);
        // The word is made 64 bits wide before the shift, or its bits would be lost. Each date is
        // judged alone, so an entry can have one without the other.
        dates.HasModified = FileTimeToWall((quint64(record.ModifiedDate) << 32) | record.ModifiedTime, *m_clock,
                                           &dates.Modified);
    } else if (record.DateText.isEmpty()) {
        dates.NoDateText = true;
    } else {
        DateStringToDate(&dates.Created, QString::fromLatin1(record.DateText));
        // A signature find has a single date, so both date columns show it.
        dates.Modified = dates.Created;
        dates.HasCreated = dates.HasModified = true;
    }
    return dates;
}

QTreeWidgetItem *DetailsRows::FileRow(const tagNTDIR &record, const QString &name, qint64 id, qint64 parentId,
                                      quint8 state, bool alignLeft, quint8 category) const
{
    auto *row = new DetailsRowItem;
    row->setFlags(RowFlags);
    const bool folder = record.IsFolder();
    // A folder adds 2 and a deleted entry adds 1: a deleted folder takes text 3, a file still
    // present text 0. The constructor must fill the texts in that order.
    row->SetTexts(name, m_kinds[(folder ? 2 : 0) + (record.Deleted ? 1 : 0)], id, parentId,
                  CheckCodes::CodeFromEntryState(state));
    row->SetSize(folder, record.Size);
    const QIcon icon = KindIcon(name, record.Flags, record.Deleted, category);
    if (!icon.isNull())
        row->setIcon(DetailsColumn::Name, icon);
    const Dates dates = EntryDates(record);
    // The pointers lead to a local variable; the row keeps the dates as packed numbers, so nothing
    // in it points here after the return.
    row->SetDates(dates.HasCreated ? &dates.Created : nullptr, dates.HasModified ? &dates.Modified : nullptr,
                  dates.NoDateText);
    row->SetAlignedLeft(alignLeft);
    row->setCheckState(DetailsColumn::Name, CheckCodes::FromEntryState(state));
    return row;
}

QTreeWidgetItem *DetailsRows::FolderRow(const QString &name, qint64 id, qint64 parentId, quint8 state) const
{
    auto *row = new DetailsRowItem;
    row->setFlags(RowFlags);
    // State 0, for example, records the code -1 and sets no check state below, which is what keeps
    // the box from being drawn.
    const bool boxed = state >= 1 && state <= 3;
    row->SetTexts(name, m_kinds[2], id, parentId, boxed ? CheckCodes::CodeFromEntryState(state) : -1);
    row->setTextAlignment(DetailsColumn::Name, Qt::AlignVCenter);
    row->setTextAlignment(DetailsColumn::Kind, Qt::AlignVCenter);
    if (boxed)
        row->setCheckState(DetailsColumn::Name, CheckCodes::FromEntryState(state));
    row->setIcon(DetailsColumn::Name, m_folderIcon);
    row->SetSize(true, 0);
    row->setTextAlignment(DetailsColumn::Size, Qt::AlignVCenter);
    return row;
}
