#pragma once

#include "formats/USERHEADER.h"

#include <QList>
#include <QString>

struct ResultStore;

// The file types the user adds: kept in their own file beside the shipped
// read-only header file, written whole through a save file (a failed write
// keeps the old file), and both header lists reloaded after every change.
// Every change is refused while a worker runs: the scan threads read the
// scan list.
class UserHeaderStore
{
public:
    enum class Error {
        None,
        WorkerBusy,     // a scan or another task is running
        NoFreeTypeId,   // every id up to 255 is taken
        NameTooLong,    // more than 259 characters
        TypeNameTooLong,// more than 15 characters
        EmptyTypeName,
        NotFound,       // no user-defined type with that id
        BuiltInType,    // built-in types cannot be changed or removed
        SizeOutOfRange, // outside 1 KB to 2048 MB
        WriteFailed,    // the user file could not be written; the old one stays
    };

    // The header lists reloaded after a change are those of store.
    UserHeaderStore(ResultStore &store, QString builtInPath, QString userPath);

    const QString &UserPath() const { return m_userPath; }

    // The id the next added type gets: one above the highest id in use, and
    // never below 110; -1 when that passes 255.
    static int NextTypeId(const QList<USERHEADER> &master);

    // Appends the record with the next free type id (written into *typeId).
    Error Add(USERHEADER header, quint8 *typeId = nullptr);
    Error EditSize(quint8 typeId, qint64 sizeKb);
    // Removes a user-defined type; the ids of later user-defined types move
    // down by one so they stay dense. Built-in ids never change.
    Error Remove(quint8 typeId);

    // Whether a listed type (built-in or added) has this type name, ignoring case.
    bool TypeNameListed(const QString &typeName) const;

    // The reason of the last failed write (empty otherwise).
    const QString &LastWriteError() const { return m_writeError; }

    // A message for the user, or empty for None.
    static QString ErrorText(Error error);

private:
    QList<USERHEADER> ReadUserRecords() const;
    Error WriteAndReload(const QList<USERHEADER> &records);

    ResultStore &m_store;
    QString m_builtInPath;
    QString m_userPath;
    QString m_writeError;
};
