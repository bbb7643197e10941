/*
 * Answers the scan's questions about a single MFT record: its names, times, attributes, parent and
 * where its data or index lies. The functions keep no state and work on the attributes that
 * NtfsRecord has already checked. LongName and ShortName choose from what FileNames gathers,
 * ParentRecord builds on LongName, and Locate falls back on StandardAttributes when the record has
 * no unnamed $DATA. Attributes kept in extension records are not followed here; Locate only tells
 * that there is an attribute list.
 */
#include "fs/ntfs/NtfsRecordInfo.h"

#include "device/ByteCursor.h"

namespace {

const QString IndexName = QStringLiteral("$I30");

std::optional<NtfsAttribute> FindIndexPart(const NtfsRecord &record, quint32 type)
{
    // The index named $I30 is preferred, then the first attribute of the type under whatever name.
    // A copy is returned, so it does not depend on the record's lifetime.
    if (const NtfsAttribute *a = record.FindNamed(type, IndexName))
        return *a;
    if (const NtfsAttribute *a = record.Find(type))
        return *a;
    return std::nullopt;
}

// Whether a $FILE_NAME's value (the name at its end) lies in part in a
// stride of its record that failed its check.
bool FileNameTorn(const NtfsRecord &record, const NtfsAttribute &a)
{
    return record.Torn(a.ValueOffset, size_t(a.ValueOffset) + a.ValueLength);
}

} // namespace

std::vector<NtfsFileName> NtfsRecordInfo::FileNames(const NtfsRecord &record)
{
    std::vector<NtfsFileName> names;
    for (const NtfsAttribute &a : record.Attributes()) {
        if (a.Type != NtfsAttr::FileName || a.NonResident || FileNameTorn(record, a))
            continue;
        const QByteArray value = record.Value(a);
        if (auto name = NtfsFileName::Parse(reinterpret_cast<const unsigned char *>(value.constData()),
                                            size_t(value.size())))
            names.push_back(*name);
    }
    return names;
}

bool NtfsRecordInfo::NamesTorn(const NtfsRecord &record)
{
    // Without gaps no name can be torn and the walk cannot have been cut by one.
    if (record.Gaps().empty())
        return false;
    // The attributes lie in the order of their types.
    bool pastNames = false;
    for (const NtfsAttribute &a : record.Attributes()) {
        if (a.Type == NtfsAttr::FileName && FileNameTorn(record, a))
            return true;
        pastNames = pastNames || a.Type > NtfsAttr::FileName;
    }
    // A cut matters only if the names might still have followed: once $DATA (0x80) has been seen,
    // all $FILE_NAME attributes (0x30) were already passed.
    return record.AttributesCut() && !pastNames;
}

std::optional<NtfsFileName> NtfsRecordInfo::LongName(const NtfsRecord &record)
{
    return ChooseLongName(FileNames(record));
}

std::optional<NtfsFileName> NtfsRecordInfo::ChooseLongName(const std::vector<NtfsFileName> &names)
{
    std::optional<NtfsFileName> dos;
    for (const NtfsFileName &n : names) {
        if (!n.IsDosOnly())
            return n;
        // Overwritten at each DOS name, which is why the last one is returned.
        dos = n;
    }
    return dos;
}

std::optional<NtfsFileName> NtfsRecordInfo::ShortName(const NtfsRecord &record)
{
    const std::vector<NtfsFileName> names = FileNames(record);
    // A name in the combined Win32AndDos space serves as the short name too, since it is valid as
    // both.
    for (const NtfsFileName &n : names)
        if (n.NameSpace == NtfsFileName::Dos || n.NameSpace == NtfsFileName::Win32AndDos)
            return n;
    if (names.empty())
        return std::nullopt;
    return names.front();
}

NtfsRecordInfo::Times NtfsRecordInfo::StandardTimes(const NtfsRecord &record)
{
    Times t;
    const NtfsAttribute *si = record.Find(NtfsAttr::StandardInformation);
    if (!si || si->NonResident)
        return t;
    const QByteArray value = record.Value(*si);
    ByteCursor c(value);
    // The first two times are required, the third is optional: a 20-byte value gives Found with
    // Changed left at 0.
    if (!c.Has(0, 16))
        return t;
    t.Created = c.U64LE(0);
    t.Modified = c.U64LE(8);
    if (c.Has(16, 8))
        t.Changed = c.U64LE(16);
    t.Found = true;
    return t;
}

quint32 NtfsRecordInfo::StandardAttributes(const NtfsRecord &record)
{
    const NtfsAttribute *si = record.Find(NtfsAttr::StandardInformation);
    if (!si || si->NonResident)
        return 0;
    const QByteArray value = record.Value(*si);
    ByteCursor c(value);
    // A value too short to hold the field at byte 32 gives 0, the same as no attribute at all.
    return c.Has(32, 4) ? c.U32LE(32) : 0;
}

quint64 NtfsRecordInfo::ParentRecord(const NtfsRecord &record)
{
    const std::optional<NtfsFileName> name = LongName(record);
    // Record 0 is the MFT itself and never a folder, so 0 can stand for no parent.
    return name ? name->ParentRecord : 0;
}

quint8 NtfsRecordInfo::DataFlagsOf(const NtfsAttribute &data)
{
    if (!data.NonResident)
        return 0;
    // Compression is tested first, so an attribute with both flags gives 1.
    if (data.IsCompressed())
        return 1;
    if (data.IsEncrypted())
        return 2;
    return 0;
}

NtfsDataLocation NtfsRecordInfo::Locate(const NtfsRecord &record)
{
    NtfsDataLocation where;
    if (!record.IsValid())
        return where;
    where.HasAttributeList = record.Has(NtfsAttr::AttributeList);
    // Folders return from this branch, so Data and DataFlags keep their defaults for them.
    if (record.IsDirectory()) {
        where.IsIndex = true;
        where.IndexRoot = FindIndexPart(record, NtfsAttr::IndexRoot);
        where.IndexAllocation = FindIndexPart(record, NtfsAttr::IndexAllocation);
        where.Found = where.IndexRoot || where.IndexAllocation || where.HasAttributeList;
        return where;
    }
    // The empty name selects the unnamed stream; named streams are passed over.
    if (const NtfsAttribute *data = record.FindNamed(NtfsAttr::Data, QString()))
        where.Data = *data;
    if (where.Data) {
        where.DataFlags = DataFlagsOf(*where.Data);
    } else {
        // The $DATA may lie in an extension record, so its flags are taken from the file's
        // attributes instead, again with compression before encryption.
        const quint32 attributes = StandardAttributes(record);
        where.DataFlags = (attributes & NtfsFileName::CompressedAttribute) ? 1
            : (attributes & NtfsFileName::EncryptedAttribute)              ? 2
                                                                           : 0;
    }
    where.Found = where.Data || where.HasAttributeList;
    return where;
}
