#pragma once

#include "platform/DestinationFs.h"

#include <QString>

#include <optional>

// One recovered file under the destination: created under a name nobody
// uses yet, written front to back, then either finished (date set, closed)
// or discarded (removed), so a file that is not complete never stays behind.
class RecoveredFile
{
public:
    RecoveredFile(DestinationFs &fs, int folder);
    ~RecoveredFile();
    RecoveredFile(const RecoveredFile &) = delete;
    RecoveredFile &operator=(const RecoveredFile &) = delete;

    // Creates the file as name; when that is taken, as the numbered names
    // of NumberedName in turn. Ok, or the error that stopped it.
    DestinationFs::Result Create(const QString &name, const QString &number);
    DestinationFs::Result Write(const char *data, qint64 length);
    // Closes the file with the date given (when any); a failed close removes it.
    DestinationFs::Result Finish(const std::optional<FileStamp> &modified);
    // Closes and removes the file.
    void Discard();

    bool IsOpen() const { return m_file >= 0; }
    const QString &Name() const { return m_name; }
    qint64 Written() const { return m_written; }

    // The name tried at a clash: base + "@" + number + "." + extension for the
    // first retry, base + "@" + number + "-" + attempt + "." + extension after
    // that (base + "@" + attempt without a number); a name without "." keeps
    // no extension ("README" of entry 77 becomes "README@77"). A find's name
    // may hold '@' itself (a file system's names keep theirs), so a retry
    // may take the name another find of the folder has: every file is
    // made only where no file of that name is (Create), so that find then
    // meets the clash and is numbered in its turn; nothing is written over.
    static QString NumberedName(const QString &name, const QString &number, int attempt);

    // How many names are tried before giving up.
    static constexpr int MaxAttempts = 1000;

private:
    DestinationFs &m_fs;
    int m_folder;
    int m_file = -1;
    QString m_name;
    qint64 m_written = 0;
};
