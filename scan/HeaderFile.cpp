/*
 * Reads and writes lists of file-type records kept as fixed-size blocks, and builds from two such
 * files the lists a scan works with. Read goes past records it cannot use and reports what it met,
 * while Write replaces a file whole or leaves the old one. LoadLists joins the built-in records
 * with the user's, makes two independent copies and puts both into the ResultStore under its
 * mutex.
 */
#include "scan/HeaderFile.h"

#include "results/model/ResultStore.h"
#include "scan/WorkerList.h"
#include "formats/UserHeaderCodec.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutexLocker>
#include <QSaveFile>
#include <QStandardPaths>

HeaderFile::ReadResult HeaderFile::Read(const QString &path)
{
    ReadResult result;
    QFile file(path);
    if (path.isEmpty() || !file.open(QIODevice::ReadOnly))
        return result;
    // Set before any record is read, so an empty file differs from one that did not open;
    // LoadLists tells TableEmpty from TableUnreadable by it.
    result.Opened = true;
    const int recordBytes = UserHeaderCodec::RecordBytes;
    // A header file holds a few hundred records; anything far larger is not one.
    constexpr qint64 MaxRecords = 4096;
    // Refused records count towards the limit too, so a large file of other content ends the loop
    // as well.
    for (qint64 n = 0; n < MaxRecords; ++n) {
        // With 321-byte records, a file of 1000 bytes gives three (963 bytes); the fourth read
        // returns 37 bytes and ends the loop.
        const QByteArray bytes = file.read(recordBytes);
        if (bytes.size() < recordBytes)
            break;
        USERHEADER h;
        if (UserHeaderCodec::Decode(bytes, &h))
            result.Records.append(h);
        else
            ++result.Refused;
    }
    return result;
}

bool HeaderFile::Write(const QString &path, const QList<USERHEADER> &records, QString *error)
{
    const QFileInfo info(path);
    if (!QDir().mkpath(info.absolutePath())) {
        if (error)
            *error = QStringLiteral("cannot make folder %1").arg(info.absolutePath());
        return false;
    }
    // The old file stays in place until commit(), so each early return below leaves it as it was.
    // An empty list is no error and gives an empty file.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        if (error)
            *error = file.errorString();
        return false;
    }
    for (const USERHEADER &h : records) {
        const QByteArray bytes = UserHeaderCodec::Encode(h);
        if (file.write(bytes) != bytes.size()) {
            if (error)
                *error = file.errorString();
            file.cancelWriting();
            return false;
        }
    }
    // The last bytes are written here, where their failure counts: commit()
    // writes what is still buffered on its own but takes no notice when that
    // fails (a full disk), and would put the cut list in place.
    if (!file.flush()) {
        if (error)
            *error = file.errorString();
        file.cancelWriting();
        return false;
    }
    if (!file.commit()) {
        if (error)
            *error = file.errorString();
        return false;
    }
    return true;
}

namespace {

QList<USERHEADER> MasterList(const HeaderFile::ReadResult &builtIn, const QString &userPath)
{
    QList<USERHEADER> list = builtIn.Records;
    // A user record with a built-in id, say 5, is dropped, so the user's file cannot add to or
    // stand in for the shipped types. A missing file just gives no records.
    for (const USERHEADER &h : HeaderFile::Read(userPath).Records)
        if (h.IsUserDefined())
            list.append(h);
    return list;
}

} // namespace

QList<USERHEADER> HeaderFile::ReadMasterList(const QString &builtInPath, const QString &userPath)
{
    return MasterList(Read(builtInPath), userPath);
}

QString HeaderFile::DefaultUserHeaderFilePath()
{
    // The folder depends on the organization and application names, so these must be set before
    // the first call. It may not exist yet; Write makes it.
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation)
        + QStringLiteral("/UserHeaderFile.cfg");
}

bool HeaderFile::LoadLists(ResultStore &store, const QString &builtInPath, const QString &userPath,
                           LoadFailure *why)
{
    LoadFailure failure = LoadFailure::None;
    if (why)
        *why = failure;
    if (WorkerList::Busy()) {
        if (why)
            *why = LoadFailure::WorkerBusy;
        return false;
    }
    const ReadResult builtIn = Read(builtInPath);
    // A table whose records were all refused also counts as empty, since only accepted ones reach
    // Records.
    if (!builtIn.Opened)
        failure = LoadFailure::TableUnreadable;
    else if (builtIn.Records.isEmpty())
        failure = LoadFailure::TableEmpty;
    const QList<USERHEADER> records = MasterList(builtIn, userPath);
    QList<std::shared_ptr<USERHEADER>> master;
    QList<std::shared_ptr<USERHEADER>> scan;
    for (const USERHEADER &h : records) {
        // Two objects for each record, not one shared pointer in both lists: a flag changed in the
        // scan list must not show in the master list.
        master.append(std::make_shared<USERHEADER>(h));
        scan.append(std::make_shared<USERHEADER>(h));
    }
    // The files are read before the lock is taken, so a slow disk holds up no one; under it both
    // lists change together.
    QMutexLocker lock(&store.ModelMutex);
    store.HeaderList = master;
    store.CheckedHeaderList = scan;
    if (why)
        *why = failure;
    return failure == LoadFailure::None;
}

QString HeaderFile::LoadFailureText(LoadFailure why, const QString &builtInPath)
{
    auto tr = [](const char *t) { return QCoreApplication::translate("HeaderFile", t); };
    switch (why) {
    case LoadFailure::None: return QString();
    case LoadFailure::WorkerBusy:
        return tr("The file types cannot be loaded while a scan or another task is running.");
    case LoadFailure::TableUnreadable:
        return tr("The table of file types (%1) is missing or cannot be read.").arg(builtInPath);
    case LoadFailure::TableEmpty:
        return tr("The table of file types (%1) holds no file type.").arg(builtInPath);
    }
    // Reached only by a value outside the enumeration.
    return QString();
}

bool LoadHeaderFile(ResultStore &store, const QString &builtInPath, HeaderFile::LoadFailure *why)
{
    return HeaderFile::LoadLists(store, builtInPath, HeaderFile::DefaultUserHeaderFilePath(), why);
}
