/*
 * Turns a list of runs into fixed-size entries and back. Both directions carry the same two values
 * from run to run: the next virtual cluster, which is not stored but rebuilt by summing lengths,
 * and the cluster of the last run that was no hole, from which the next position counts. Encode
 * writes its output only on success; Decode leaves the runs before a bad entry in its list.
 */
#include "fs/ntfs/NtfsRunEntryCodec.h"

#include "device/ByteCursor.h"

#include <QtEndian>

namespace {

constexpr char FirstMarker = 'S';
constexpr char LaterMarker = 'M';

// The fewest bytes that hold v as a signed number, 0 when four are too few: 127 takes one byte,
// 128 takes two.
int SignedWidth(qint64 v)
{
    for (int w = 1; w <= 4; ++w) {
        const qint64 lo = -(qint64(1) << (8 * w - 1));
        const qint64 hi = (qint64(1) << (8 * w - 1)) - 1;
        if (v >= lo && v <= hi)
            return w;
    }
    return 0;
}

// Needs a width of at least 1, or the sign bit's shift would be negative. With width 1, 0xF0 has
// its top bit set and becomes -16.
qint64 SignExtend(quint32 field, int width)
{
    const quint64 mask = (quint64(1) << (8 * width)) - 1;
    quint64 v = field & mask;
    if (v & (quint64(1) << (8 * width - 1)))
        v |= ~mask;
    return qint64(v);
}

} // namespace

bool NtfsRunEntryCodec::Encode(const std::vector<NtfsRun> &runs, QByteArray *out)
{
    QByteArray bytes(qsizetype(runs.size()) * EntryBytes, '\0');
    qint64 base = 0;
    quint64 vcn = 0;
    for (size_t i = 0; i < runs.size(); ++i) {
        const NtfsRun &r = runs[i];
        // An entry has no field for the virtual cluster, so a gap or overlap would be lost on
        // decoding.
        if (r.Vcn != vcn || r.Length == 0 || r.Length > 0xFFFFFFFFu)
            return false;
        vcn += r.Length;
        int width = 0;
        quint32 field = 0;
        // A hole keeps width and field at 0 and leaves base alone: runs at 100, a hole, then 90
        // store 100, 0 and -10 (0xF6 in one byte).
        if (!r.IsSparse()) {
            const qint64 delta = r.Lcn - base;
            width = SignedWidth(delta);
            if (width == 0)
                return false;
            field = quint32(quint64(delta) & ((quint64(1) << (8 * width)) - 1));
            base = r.Lcn;
        }
        char *e = bytes.data() + qsizetype(i) * EntryBytes;
        qToLittleEndian<quint32>(quint32(r.Length), e + 4);
        qToLittleEndian<quint32>(field, e + 8);
        e[12] = char(width);
        e[13] = i == 0 ? FirstMarker : LaterMarker;
    }
    *out = bytes;
    return true;
}

bool NtfsRunEntryCodec::Decode(const QByteArray &bytes, std::vector<NtfsRun> *runs, QString *error)
{
    runs->clear();
    if (bytes.size() % EntryBytes != 0) {
        *error = QStringLiteral("a run table of %1 bytes is not whole entries").arg(bytes.size());
        return false;
    }
    ByteCursor c(bytes);
    qint64 base = 0;
    quint64 vcn = 0;
    for (qsizetype at = 0; at < bytes.size(); at += EntryBytes) {
        const quint32 length = c.U32LE(size_t(at) + 4);
        const quint32 field = c.U32LE(size_t(at) + 8);
        const int width = c.U8(size_t(at) + 12);
        const char marker = char(c.U8(size_t(at) + 13));
        // Every run list decoded into the table begins with 'S': the first
        // (the MFT's base record) and one for each extension record of a
        // fragmented MFT. Its field counts from cluster 0 again.
        if ((at == 0 && marker != FirstMarker) || (marker != FirstMarker && marker != LaterMarker)) {
            *error = QStringLiteral("run entry %1 has the marker %2").arg(at / EntryBytes).arg(int(marker));
            return false;
        }
        if (marker == FirstMarker)
            base = 0;
        if (width > 4 || length == 0) {
            *error = QStringLiteral("run entry %1 is malformed").arg(at / EntryBytes);
            return false;
        }
        NtfsRun r{vcn, length, -1};
        if (width > 0) {
            base += SignExtend(field, width);
            if (base < 0) {
                *error = QStringLiteral("run entry %1 starts before the volume").arg(at / EntryBytes);
                return false;
            }
            r.Lcn = base;
        }
        vcn += length;
        runs->push_back(r);
    }
    return true;
}
