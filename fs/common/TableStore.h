#pragma once

#include <QString>
#include <QtGlobal>

#include <memory>
#include <vector>

class QTemporaryFile;

// The copy of a file allocation table that a reader follows chains in. Small
// tables live in memory; a table larger than the memory limit lives in a file
// of the program's private work folder, mapped into memory, and the file goes
// when the store is released. Without a work folder the table stays in memory.
class TableStore
{
public:
    static constexpr quint64 DefaultMemoryLimit = quint64(64) << 20;

    TableStore();
    ~TableStore();
    TableStore(const TableStore &) = delete;
    TableStore &operator=(const TableStore &) = delete;

    // size zero bytes. False (and an empty store) when neither memory nor the
    // work file could hold them.
    bool Allocate(quint64 size, const QString &workFolder, quint64 memoryLimit = DefaultMemoryLimit);
    void Release();

    quint64 Size() const { return m_size; }
    bool IsEmpty() const { return m_size == 0; }
    bool InFile() const { return m_file != nullptr; }
    QString FilePath() const;

    unsigned char *Data() { return m_data; }
    const unsigned char *Data() const { return m_data; }

    // Little-endian values at byte offsets; 0 where the value does not lie
    // wholly inside the table.
    quint16 U16(quint64 offset) const;
    quint32 U32(quint64 offset) const;

private:
    bool MapFile(quint64 size, const QString &workFolder);

    std::vector<unsigned char> m_memory;
    std::unique_ptr<QTemporaryFile> m_file;
    unsigned char *m_data = nullptr;
    quint64 m_size = 0;
};
