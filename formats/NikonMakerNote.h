#pragma once

#include "formats/TiffReader.h"

#include <QByteArray>
#include <QtGlobal>

// The maker note of Nikon files (NEF, NRW and the copy a DNG keeps): a
// ten-byte prefix, then a TIFF header of its own from which every offset
// inside it counts. Reads its directory, its Quality text (tag 0x0004) and
// its preview directory (tag 0x0011, with the JPEG's start and length).
class NikonMakerNote
{
public:
    static constexpr quint64 kHeaderOffset = 10;
    static constexpr quint16 kQuality = 0x0004;
    static constexpr quint16 kPreviewIfd = 0x0011;

    // Reads the note at file position `pos`. False when no TIFF header
    // stands at pos + 10 or its directory cannot be read.
    bool Read(const ParserContext &ctx, quint64 pos);

    // File position of the note's TIFF header: the base of its offsets.
    quint64 Base() const { return m_base; }
    bool BigEndian() const { return m_be; }
    const TiffDirectory &Directory() const { return m_dir; }
    // The first bytes (at most 8) of the Quality text; empty without one.
    QByteArray Quality(const ParserContext &ctx) const;
    // The preview JPEG's start (a file position) and length from the preview
    // directory; false without one.
    bool Preview(const ParserContext &ctx, quint64 &offset, quint32 &length) const;

private:
    quint64 m_base = 0;
    bool m_be = false;
    TiffDirectory m_dir;
};
