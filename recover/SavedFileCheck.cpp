#include "recover/SavedFileCheck.h"

#include "formats/JpegRecogniser.h"
#include "formats/ParserContext.h"
#include "formats/tagNTDIR.h"
#include "results/model/FileTypeClassifier.h"

#include <cstring>

namespace {

constexpr qint64 kSector = 512;

} // namespace

SavedFileCheck::SavedFileCheck(const QString &name, quint64 size)
{
    m_typed = FileTypeClassifier::IsSignatureTypeName(name)
              && FileTypeClassifier::Extension(name) != QLatin1String("PCT");
    m_jpeg = size > 0 && size <= MaxJpegBytes && FileTypeClassifier::IsJpegFile(name);
    if (m_jpeg)
        m_whole.reserve(qsizetype(size));
}

void SavedFileCheck::Add(const char *data, qint64 length)
{
    if (length <= 0)
        return;
    if (m_typed && m_head.size() < kSector)
        m_head.append(data, qMin(length, kSector - m_head.size()));
    if (m_jpeg) {
        if (quint64(m_whole.size()) + quint64(length) > MaxJpegBytes) {
            // Longer than its recorded size said: too long to hold.
            m_jpeg = false;
            m_whole = QByteArray();
        } else {
            m_whole.append(data, length);
        }
    }
}

bool SavedFileCheck::ZeroStart() const
{
    if (!m_typed || m_head.isEmpty())
        return false;
    for (char c : m_head)
        if (c != 0)
            return false;
    return true;
}

bool SavedFileCheck::EndMissing() const
{
    Examine();
    return m_end.Missing;
}

quint64 SavedFileCheck::ZeroTail() const
{
    Examine();
    return m_end.ZeroTail;
}

void SavedFileCheck::Examine() const
{
    if (m_end.Examined)
        return;
    m_end.Examined = true;
    if (!m_jpeg || m_whole.size() < 2 || m_whole.endsWith(QByteArrayLiteral("\xFF\xD9")))
        return;
    const QByteArray &bytes = m_whole;
    ParserContext ctx;
    ctx.devicePath = QStringLiteral("saved file");
    ctx.sectorSize = quint32(kSector);
    ctx.bytesLeft = quint64(bytes.size());
    ctx.readSectors = [&bytes](quint64 sector, void *buffer, quint32 count) -> int {
        const quint64 at = sector * quint64(kSector);
        if (at >= quint64(bytes.size()))
            return 0;
        const quint64 n = qMin<quint64>(count, quint64(bytes.size()) - at);
        std::memcpy(buffer, bytes.constData() + at, size_t(n));
        return int(n);
    };
    tagNTDIR record;
    char endFound = 0;
    if (!JpegRecogniser::GetJpegFileSize(ctx, &record, &endFound))
        return;
    if (endFound) {
        // Past the end marker: nothing but zeros, or a sector of zeros
        // first (what follows a deleted file's end in its guessed run).
        // Anything else right after the marker is the file's own.
        const qsizetype end = qsizetype(qMin<quint64>(record.Size, quint64(bytes.size())));
        qsizetype zeros = 0;
        while (end + zeros < bytes.size() && bytes[end + zeros] == 0)
            ++zeros;
        if (end + zeros == bytes.size() || zeros >= kSector)
            m_end.ZeroTail = quint64(bytes.size() - end);
        return;
    }
    // A walk that stopped at a marker it does not step over ends where the
    // marker is; an end marker after that point may still be the file's.
    const qsizetype walked = qsizetype(qMin<quint64>(record.Size, quint64(bytes.size())));
    m_end.Missing = bytes.lastIndexOf(QByteArrayLiteral("\xFF\xD9")) < qMax<qsizetype>(walked - 1, 0);
}
