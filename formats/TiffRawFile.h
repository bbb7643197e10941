#pragma once

#include "formats/ParserContext.h"
#include "formats/RawNameParts.h"
#include "formats/TiffTreeExtent.h"
#include "formats/TiffReader.h"
#include "formats/TiffTags.h"

#include <QByteArray>
#include <QString>

struct tagNTDIR;

// What every TIFF-structured camera-RAW recogniser does alike: clear the
// record, read the header and its byte order, read IFD0 and take the camera
// text and the capture date from it, and in the end size the file as the
// furthest of everything its structure references (and of what the
// recogniser's own format rules add), set the preview default and compose the
// name.
//
// Every range the file references is bounded by what a file of the
// recogniser's kind can hold (its maxFileBytes): a size, strip, value or
// preview that ends further is damaged and left out, whatever the range
// left to scan.
class TiffRawFile
{
public:
    enum class Orders {
        Little,  // "II*\0" only
        Big,     // "MM\0*" only
        Both,    // either TIFF header
        AnyMark, // "II" or "MM", whatever bytes 2 and 3 hold
    };
    // Which emptiness of the first preview makes it the whole file.
    enum class PreviewDefault { WhenNoOffset, WhenNoLength };

    // Maker and model values longer than this are never text.
    static constexpr quint64 kMaxTextValue = 128;
    static constexpr quint64 kMaxDateValue = 64;

    TiffRawFile(const ParserContext &ctx, tagNTDIR *record, quint64 maxFileBytes);

    // Open and ReadIfd0 in one step.
    bool Start(Orders orders, quint16 makerTag = TiffTag::Make, quint16 dateTag = TiffTag::DateTime)
    {
        return Open(orders) && ReadIfd0(makerTag, dateTag);
    }
    // True when IFD0 carries DNGVersion: a DNG, whoever made it.
    bool MarkedDng() const { return m_ifd0.Find(TiffTag::DngVersion) != nullptr; }

    // Clears the record and reads the first sectors. False when nothing can
    // be read, the header is not of the accepted orders, or there is no
    // record to fill.
    bool Open(Orders orders);
    bool BigEndian() const { return m_be; }
    // The first bytes of the file (at least 16, zero where the file ends).
    const QByteArray &Header() const { return m_header; }
    quint32 Ifd0Offset() const;

    // Reads IFD0 and takes its text tags: `makerTag` starts the camera text,
    // Model is appended, `dateTag` (0: none) is the capture date. False when
    // IFD0 cannot be read. A `makerTag` of 0 takes no text at all.
    bool ReadIfd0(quint16 makerTag = TiffTag::Make, quint16 dateTag = TiffTag::DateTime);
    const TiffDirectory &Ifd0() const { return m_ifd0; }
    // Takes the text tags of a directory, as ReadIfd0 does.
    void TakeTexts(const TiffDirectory &dir, quint16 makerTag, quint16 dateTag);
    // Reads a directory at an offset from the file's start; false as
    // TiffReader::ReadDirectory.
    bool ReadDirectory(quint64 offset, TiffDirectory &dir) { return m_reader.ReadDirectory(offset, dir); }

    TiffReader &Reader() { return m_reader; }
    TiffTreeExtent &Extent() { return m_extent; }
    RawNameParts &Name() { return m_name; }
    QString &Info() { return *m_info; }
    tagNTDIR *Record() { return m_rec; }
    const ParserContext &Context() const { return m_ctx; }
    bool Aborted() const { return m_ctx.Aborted(); }

    // The end of a single strip (count 1 each: offset plus byte count), or of
    // the last of several, from a directory's StripOffsets and
    // StripByteCounts; 0 when the directory has neither.
    quint64 StripEnd(const TiffDirectory &dir);

    // The JPEGInterchangeFormat value and length of the directory at
    // `dirOffset`, each left alone when missing; true when the length was
    // there.
    bool ReadJpegPair(quint64 dirOffset, quint64 &offset, quint32 &length);
    // The offset of the first sub-directory of a SubIFDs entry (its value
    // field for one, the array's first element for several); 0 without one.
    quint32 FirstSubIfd(const TiffDirectory &dir);

    // Ends a recognised file. Size becomes the largest of `size`, the end of
    // the walked structure and of the preview ranges (left at `size` alone
    // with `previewOnly`, where the caller takes nothing but the previews),
    // each left out when it ends past maxFileBytes (a preview range so is
    // dropped); the first preview defaults to the whole file; the name is
    // composed.
    void Finish(quint64 size, bool emptyText, bool previewOnly,
                PreviewDefault rule = PreviewDefault::WhenNoOffset);

private:
    const ParserContext &m_ctx;
    tagNTDIR *m_rec;
    QString m_scratch;
    QString *m_info;
    bool m_be = false;
    QByteArray m_header;
    TiffReader m_reader;
    TiffTreeExtent m_extent;
    TiffDirectory m_ifd0;
    RawNameParts m_name;
};
