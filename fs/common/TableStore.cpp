/*
 * Keeps one zero-filled byte buffer, in a vector or a mapped temporary file, behind a single
 * pointer and size that the little-endian readers check offsets against. Allocate drops the old
 * buffer first, tries the file only above the limit, and falls back to memory when mapping fails.
 */
#include "fs/common/TableStore.h"

#include <QDir>
#include <QTemporaryFile>

#include <new>

TableStore::TableStore() = default;

TableStore::~TableStore()
{
    Release();
}

void TableStore::Release()
{
    if (m_file) {
        // Unmapping needs the file object, so it comes before the reset that destroys it.
        if (m_data)
            m_file->unmap(m_data);
        m_file.reset();
    }
    std::vector<unsigned char>().swap(m_memory);
    m_data = nullptr;
    m_size = 0;
}

QString TableStore::FilePath() const
{
    return m_file ? m_file->fileName() : QString();
}

bool TableStore::Allocate(quint64 size, const QString &workFolder, quint64 memoryLimit)
{
    Release();
    if (size == 0)
        return true;
    if (size > memoryLimit && !workFolder.isEmpty() && MapFile(size, workFolder))
        return true;
    if (size > quint64(m_memory.max_size()))
        return false;
    try {
        m_memory.assign(size_t(size), 0);
    } catch (const std::bad_alloc &) {
        return false;
    }
    m_data = m_memory.data();
    m_size = size;
    return true;
}

bool TableStore::MapFile(quint64 size, const QString &workFolder)
{
    auto file = std::make_unique<QTemporaryFile>(QDir(workFolder).filePath(QStringLiteral("fat-XXXXXX")));
    if (!file->open() || !file->resize(qint64(size)))
        return false;
    uchar *mapped = file->map(0, qint64(size));
    if (!mapped)
        return false;
    m_file = std::move(file);
    m_data = mapped;
    m_size = size;
    return true;
}

quint16 TableStore::U16(quint64 offset) const
{
    // Subtracting from the size, once it is known to be at least 2, keeps a huge offset from
    // wrapping: with 10 bytes, offset 8 is the last one read.
    if (m_size < 2 || offset > m_size - 2)
        return 0;
    return quint16(m_data[offset] | (m_data[offset + 1] << 8));
}

quint32 TableStore::U32(quint64 offset) const
{
    if (m_size < 4 || offset > m_size - 4)
        return 0;
    const unsigned char *p = m_data + offset;
    return quint32(p[0]) | (quint32(p[1]) << 8) | (quint32(p[2]) << 16) | (quint32(p[3]) << 24);
}
