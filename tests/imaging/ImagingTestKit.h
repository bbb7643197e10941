#pragma once

#include "device/ScopedSectorSource.h"
#include "imaging/ImageFileWriter.h"
#include "platform/fake/FakeSectorSource.h"

#include <QByteArray>
#include <QFile>
#include <QString>

#include <cstring>
#include <memory>

namespace imagingtest {

// A source of count 512-byte sectors, each stamped with its own number, so
// that any misplaced sector shows.
inline QByteArray StampedSectors(quint64 count)
{
    QByteArray bytes(qsizetype(count * 512), '\0');
    for (quint64 s = 0; s < count; ++s) {
        char *at = bytes.data() + s * 512;
        std::memset(at, int('A' + s % 26), 512);
        std::memcpy(at, &s, sizeof s);
    }
    return bytes;
}

inline QByteArray ReadWhole(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A destination that takes only limit bytes, then reports it is full.
class FullDiskWriter : public ImageFileWriter
{
public:
    explicit FullDiskWriter(quint64 limit) : m_limit(limit) {}
    Result Write(const void *data, quint64 length) override
    {
        if (m_taken + length > m_limit) {
            const quint64 room = m_limit - m_taken;
            ImageFileWriter::Write(data, room);
            m_taken = m_limit;
            return Fail(ENOSPC);
        }
        m_taken += length;
        return ImageFileWriter::Write(data, length);
    }

private:
    quint64 m_limit;
    quint64 m_taken = 0;
};

} // namespace imagingtest
