/*
 * Adds, resizes and removes user-defined file types in the user's header file and keeps the
 * store's lists in step with it. Each change is refused while a worker is busy, then checks its
 * input, reads the user records afresh, alters that copy and passes it to WriteAndReload. The file
 * is written before the lists are reloaded, so a failed write skips the reload. ErrorText turns
 * the returned code into a message.
 */
#include "scan/UserHeaderStore.h"

#include "results/model/ResultStore.h"
#include "scan/HeaderFile.h"
#include "scan/UserHeaderInput.h"
#include "scan/WorkerList.h"

#include <QCoreApplication>

UserHeaderStore::UserHeaderStore(ResultStore &store, QString builtInPath, QString userPath)
    : m_store(store), m_builtInPath(std::move(builtInPath)), m_userPath(std::move(userPath))
{
}

// Takes the highest id in use plus one, but at least FirstUserTypeId; gaps are not reused. If that
// first id is 110, a highest id of 57 gives 110 and one of 112 gives 113. Ids are stored in 8
// bits, so past 255 the answer is -1.
int UserHeaderStore::NextTypeId(const QList<USERHEADER> &master)
{
    int highest = -1;
    for (const USERHEADER &h : master)
        highest = qMax(highest, int(h.TypeId));
    const int next = qMax(int(USERHEADER::FirstUserTypeId), highest + 1);
    return next > 255 ? -1 : next;
}

// Looks in the list loaded into the store, not in the files.
bool UserHeaderStore::TypeNameListed(const QString &typeName) const
{
    return UserHeaderInput::TypeNameListed(m_store.HeaderList, typeName);
}

QList<USERHEADER> UserHeaderStore::ReadUserRecords() const
{
    QList<USERHEADER> out;
    // Records with built-in ids are dropped here, so the next write leaves them out of the user
    // file.
    for (const USERHEADER &h : HeaderFile::Read(m_userPath).Records)
        if (h.IsUserDefined())
            out.append(h);
    return out;
}

UserHeaderStore::Error UserHeaderStore::WriteAndReload(const QList<USERHEADER> &records)
{
    // Cleared first so that the text never describes an earlier write.
    m_writeError.clear();
    if (!HeaderFile::Write(m_userPath, records, &m_writeError))
        return Error::WriteFailed;
    HeaderFile::LoadLists(m_store, m_builtInPath, m_userPath);
    return Error::None;
}

UserHeaderStore::Error UserHeaderStore::Add(USERHEADER header, quint8 *typeId)
{
    if (WorkerList::Busy())
        return Error::WorkerBusy;
    if (header.Name.size() > USERHEADER::NameMaxChars)
        return Error::NameTooLong;
    if (header.TypeName.size() > USERHEADER::TypeNameMaxChars)
        return Error::TypeNameTooLong;
    if (header.TypeName.isEmpty())
        return Error::EmptyTypeName;
    if (!UserHeaderInput::SizeInRange(header.MaxSizeKb))
        return Error::SizeOutOfRange;
    // The id comes from the files, not from a list that may be stale, so two
    // adds in a row get two ids.
    const int id = NextTypeId(HeaderFile::ReadMasterList(m_builtInPath, m_userPath));
    if (id < 0)
        return Error::NoFreeTypeId;
    // The id and these flags are set here whatever the caller filled in; header is a copy, so the
    // caller's record stays unchanged.
    header.TypeId = quint8(id);
    header.Enabled = 1;
    header.FixedByte = 1;
    header.ExactSize = 0;
    QList<USERHEADER> records = ReadUserRecords();
    records.append(header);
    const Error e = WriteAndReload(records);
    // The id is handed out only once the record is saved; typeId may be null.
    if (e == Error::None && typeId)
        *typeId = quint8(id);
    return e;
}

UserHeaderStore::Error UserHeaderStore::EditSize(quint8 typeId, qint64 sizeKb)
{
    if (WorkerList::Busy())
        return Error::WorkerBusy;
    if (typeId < USERHEADER::FirstUserTypeId)
        return Error::BuiltInType;
    if (!UserHeaderInput::SizeInRange(sizeKb))
        return Error::SizeOutOfRange;
    QList<USERHEADER> records = ReadUserRecords();
    for (USERHEADER &h : records) {
        if (h.TypeId == typeId) {
            // The range test above limits sizeKb to 2097152, so the cast loses nothing.
            h.MaxSizeKb = quint32(sizeKb);
            return WriteAndReload(records);
        }
    }
    return Error::NotFound;
}

UserHeaderStore::Error UserHeaderStore::Remove(quint8 typeId)
{
    if (WorkerList::Busy())
        return Error::WorkerBusy;
    if (typeId < USERHEADER::FirstUserTypeId)
        return Error::BuiltInType;
    QList<USERHEADER> records = ReadUserRecords();
    bool removed = false;
    for (int i = 0; i < records.size(); ++i) {
        // Only the first record with the id is removed.
        if (!removed && records[i].TypeId == typeId) {
            records.removeAt(i--);
            removed = true;
        }
    }
    if (!removed)
        return Error::NotFound;
    // Higher ids move down to close the gap: removing 111 from 110, 111, 112, 113 leaves 110, 111,
    // 112. An id kept from before the removal may therefore name another type afterwards.
    for (USERHEADER &h : records)
        if (h.TypeId > typeId)
            --h.TypeId;
    return WriteAndReload(records);
}

// The limits in these texts are literals and do not follow NameMaxChars, TypeNameMaxChars or
// MaxSizeKb when those change.
QString UserHeaderStore::ErrorText(Error error)
{
    auto tr = [](const char *t) { return QCoreApplication::translate("UserHeaderStore", t); };
    switch (error) {
    case Error::None: return QString();
    case Error::WorkerBusy: return tr("File types cannot be changed while a scan or another task is running.");
    case Error::NoFreeTypeId: return tr("No more file types can be added: every type number is in use.");
    case Error::NameTooLong: return tr("The name is too long: use at most 259 characters.");
    case Error::TypeNameTooLong: return tr("The file extension is too long: use at most 15 characters.");
    case Error::EmptyTypeName: return tr("The sample files have no file extension.");
    case Error::NotFound: return tr("The file type is no longer listed.");
    case Error::BuiltInType: return tr("Built-in file types cannot be changed or removed.");
    case Error::SizeOutOfRange: return tr("\nPlease enter file size between 1 KB and 2048 MB");
    case Error::WriteFailed:
        return tr("The list of added file types could not be saved. The previous list is kept.");
    }
    return QString();
}
