#pragma once

#include "TestBytes.h"

#include <QByteArray>

// Builders of the still-image and document formats no tool here writes, from
// their public layouts: a QuickTime JPEG picture, an IFF RPS2 form, a Paint
// Shop Pro image, an AJP file and an InDesign document.
namespace ImageBuilders {

using TestBytes::U16;
using TestBytes::U32;

// A version 2 picture whose one drawing opcode is QuickTime compressed data
// of codec "jpeg" (its 86-byte image description puts 'V' at 139): the
// opcode's data length at 64 counts its 68 bytes of matrix and rectangles,
// the description and the JPEG data; the end opcode follows.
inline QByteArray QuickTimePict(const QByteArray &jpeg)
{
    QByteArray p = U16(0, true) + QByteArray(8, '\0') + U16(0x0011, true) + U16(0x02FF, true) + U16(0x0C00, true)
        + QByteArray(24, '\0');
    p += U16(0x001E, true) + U16(0x0001, true) + U16(10, true) + QByteArray(8, '\0') + U16(0x00A0, true)
        + U16(0, true) + U32(0, true);
    const QByteArray description = U32(86, true) + "jpeg" + QByteArray(78, '\0');
    const QByteArray data = U16(0, true) + QByteArray(36, '\0') + U32(0, true) + QByteArray(8, '\0') + U16(0, true)
        + QByteArray(8, '\0') + U32(0, true) + U32(0, true) + description + jpeg;
    QByteArray pict = p + U16(0x8200, true) + U32(quint32(data.size()), true) + data;
    if (pict.size() % 2)
        pict += '\0'; // opcodes start on even bytes
    return pict + U16(0x00FF, true);
}

// An IFF form of type RPS2 whose form length is `length` (the bytes after
// the length field).
inline QByteArray RpsForm(quint32 length)
{
    return QByteArray("FORM") + U32(length, true) + "RPS2" + QByteArray(int(length) - 4, 's');
}

// The 36-byte Paint Shop Pro file header of major version `major`.
inline QByteArray PspHeader(quint16 major)
{
    return QByteArray("Paint Shop Pro Image File\n\x1a\0\0\0\0\0", 32) + U16(major, false) + U16(0, false);
}

// A block of `length` data bytes; `old` gives the 14-byte header of major
// version 3 and before.
inline QByteArray PspBlock(quint16 id, int length, bool old = false)
{
    QByteArray b = QByteArray("~BK\0", 4) + U16(id, false);
    if (old)
        b += U32(quint32(qMin(length, 10)), false);
    return b + U32(quint32(length), false) + QByteArray(length, char('a' + id));
}

inline QByteArray AjpHeader()
{
    return QByteArray("A J P 1 ").leftJustified(712, ' ');
}

// A 712-byte AJP record beginning with `keyword`, with `text` at 132.
inline QByteArray AjpRecord(const QByteArray &keyword, const QByteArray &text = QByteArray())
{
    QByteArray r = keyword.leftJustified(712, '\0');
    if (!text.isEmpty())
        r.replace(132, text.size(), text);
    return r;
}

const QByteArray kInddMaster = QByteArray::fromHex("0606EDF5D81D46E5BD31EFE7FE74B71D");
const QByteArray kInddObjectHeader = QByteArray::fromHex("DE39397951884B6C8E63EEF8AEE0DD38");
const QByteArray kInddObjectTrailer = QByteArray::fromHex("FDCEDB70F7864B4FA4D3C728B3417106");

// An InDesign master page: its sequence number and the document's page count.
inline QByteArray InddMasterPage(quint32 sequence, quint32 pages)
{
    QByteArray p(4096, '\0');
    p.replace(0, 16, kInddMaster);
    p.replace(16, 8, "DOCUMENT");
    p[24] = 2; // big-endian objects
    TestBytes::Put32(p, 264, sequence, false);
    TestBytes::Put32(p, 280, pages, false);
    return p;
}

// One object of the stream behind the pages: header, data, trailer.
inline QByteArray InddObject(const QByteArray &data)
{
    const QByteArray fields = U32(1, false) + U32(0, false) + U32(quint32(data.size()), false) + U32(0, false);
    return kInddObjectHeader + fields + data + kInddObjectTrailer + fields;
}

// Two master pages (the second current), `pages` pages in all, then the
// objects, padded to a whole page.
inline QByteArray InddDocument(quint32 pages, const QByteArray &objects)
{
    QByteArray d = InddMasterPage(3, 1) + InddMasterPage(4, pages);
    d += QByteArray(int(pages) * 4096 - d.size(), '\x09');
    d += objects;
    if (d.size() % 4096)
        d += QByteArray(4096 - d.size() % 4096, '\0');
    return d;
}

} // namespace ImageBuilders
