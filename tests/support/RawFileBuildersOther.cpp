#include "RawFileBuilders.h"

#include "TiffAssembler.h"

// The formats that are not TIFF at their start: Minolta MRW, Canon CRW
// (CIFF), Sigma X3F and Fujifilm RAF.
namespace rawfiles {

namespace {

QByteArray Le32(quint32 v)
{
    QByteArray b(4, '\0');
    for (int i = 0; i < 4; ++i)
        b[i] = char(v >> (8 * i));
    return b;
}
QByteArray Le16(quint16 v)
{
    return QByteArray(1, char(v)) + char(v >> 8);
}
QByteArray Be32(quint32 v)
{
    QByteArray b(4, '\0');
    for (int i = 0; i < 4; ++i)
        b[3 - i] = char(v >> (8 * i));
    return b;
}
QByteArray Be16(quint16 v)
{
    return QByteArray(1, char(v >> 8)) + char(v);
}

// An EXIF TIFF block with make, model and date in IFD0 (offsets from its own
// header, so it can stand anywhere), an Exif directory with `noteTags` as a
// maker note after a `notePrefix`, and a thumbnail in IFD1 when asked.
QByteArray ExifBlock(bool be, const QByteArray &make, const QByteArray &model, const QByteArray &date,
                     const QByteArray &notePrefix, const QList<TiffAssembler::Tag> &noteTags, int thumbnail,
                     quint32 *thumbAt = nullptr)
{
    TiffAssembler e(be);
    const quint32 ifd0 = e.WriteIfd({e.Ascii(0x010F, make), e.Ascii(0x0110, model), e.Ascii(0x0132, date),
                                     e.Long(0x8769, 0)});
    e.SetIfd0(ifd0);
    const quint32 exif = e.WriteIfd({e.Ascii(0x9003, date), e.Undefined(0x927C, QByteArray())});
    e.SetValue(ifd0, 0x8769, exif);
    if (!notePrefix.isEmpty()) {
        const quint32 note = e.Append(notePrefix);
        e.WriteIfd(noteTags);
        e.SetValue(exif, 0x927C, note, e.Pos() - note);
    }
    if (thumbnail > 0) {
        const quint32 ifd1 = e.WriteIfd({e.Short(0x0103, 6), e.Long(0x0201, 0), e.Long(0x0202, quint32(thumbnail))});
        e.SetNext(ifd0, ifd1);
        const quint32 at = e.Append(TinyJpeg(thumbnail, 't'));
        e.SetValue(ifd1, 0x0201, at);
        if (thumbAt)
            *thumbAt = at;
    }
    return e.bytes;
}

} // namespace

Built Mrw()
{
    Built b = Begin("MRW", 12, "MRW", "Minolta", "DiMAGE A2");
    // PRD: version, sensor height and width, image height and width, data
    // and pixel size 12, packed storage, then four bytes.
    const QByteArray prd = QByteArray("27730001", 8) + Be16(48) + Be16(64) + Be16(48) + Be16(64)
        + QByteArray("\x0C\x0C\x59\x00", 4) + QByteArray("\x00\x00\x00\x00", 4);
    // TTW: a big-endian TIFF whose maker note locates the preview (offsets
    // from the TIFF header), the preview inside it.
    TiffAssembler t(true);
    const QByteArray date = "2004:11:18 23:14:58";
    const quint32 ifd0 = t.WriteIfd({t.Ascii(0x010F, "Konica Minolta Camera, Inc."), t.Ascii(0x0110, "DiMAGE A2"),
                                     t.Ascii(0x0132, date), t.Long(0x8769, 0)});
    t.SetIfd0(ifd0);
    const quint32 exif = t.WriteIfd({t.Ascii(0x9003, date), t.Undefined(0x927C, QByteArray())});
    t.SetValue(ifd0, 0x8769, exif);
    const quint32 note = t.WriteIfd({t.Long(0x0088, 0), t.Long(0x0089, 800)});
    const quint32 preview = t.Append(TinyJpeg(800, 'm'));
    t.SetValue(note, 0x0088, preview);
    t.SetValue(exif, 0x927C, note, t.Pos() - note);
    t.Align(4);
    const QByteArray wbg = QByteArray(12, '\x01');
    const QByteArray rif = QByteArray(20, '\x02');
    QByteArray blocks = QByteArray("\0PRD", 4) + Be32(quint32(prd.size())) + prd;
    const quint32 ttwAt = 8 + quint32(blocks.size());
    blocks += QByteArray("\0TTW", 4) + Be32(quint32(t.bytes.size())) + t.bytes;
    blocks += QByteArray("\0WBG", 4) + Be32(quint32(wbg.size())) + wbg;
    blocks += QByteArray("\0RIF", 4) + Be32(quint32(rif.size())) + rif;
    const int pad = (512 - (blocks.size() + 16) % 512) % 512;
    blocks += QByteArray("\0PAD", 4) + Be32(quint32(pad)) + QByteArray(pad, '\0');
    b.bytes = QByteArray("\0MRM", 4) + Be32(quint32(blocks.size())) + blocks;
    b.bytes += QByteArray(64 * 48 * 12 / 8, '\x55');
    b.preview1Offset = ttwAt + 8 + preview;
    b.preview1Length = 800;
    b.info = QStringLiteral("(Nov 18, 2004 11-14 PM)Konica Minolta Camera, Inc.(64x48)");
    return b;
}

// A CIFF file as Canon's cameras write it: the root heap holds the raw data,
// the two JPEGs and the image-properties heap, whose table ends with the Exif
// information heap; that heap's table ends with the sensor record (0x1031).
// Every heap's table closes it: count, 10-byte records (tag, length, offset
// from the heap's start), the table's offset.
Built Crw(int rawBytes)
{
    Built b = Begin("CRW", 2, "CRW", "Canon", "EOS 300D DIGITAL");
    struct Record
    {
        quint16 tag;
        quint32 length;
        quint32 offset;
    };
    auto heap = [](const QByteArray &data, const QList<Record> &records) {
        QByteArray table = Le16(quint16(records.size()));
        for (const Record &r : records)
            table += Le16(r.tag) + Le32(r.length) + Le32(r.offset);
        return data + table + Le32(quint32(data.size()));
    };
    // The Exif information heap: the sensor record (its width and height
    // after a first word) and others.
    const QByteArray sensor = Le16(34) + Le16(64) + Le16(48) + QByteArray(28, '\x03');
    const QByteArray decoder = Le32(1) + QByteArray(12, '\0');
    const QByteArray exifHeap = heap(sensor + decoder, {{0x1835, 16, 34}, {0x1031, 34, 0}});
    // Image properties: image information (width, height, pixel aspect), the file
    // name, then the Exif information heap.
    const QByteArray info = Le32(64) + Le32(48) + Le32(0x3F800000) /* pixel aspect 1.0 */ + QByteArray(16, '\0');
    const QByteArray name = QByteArray("CRW_0001.CRW").leftJustified(32, '\0');
    // The camera description heap: make and model.
    const QByteArray makeModel("Canon\0Canon EOS 300D DIGITAL\0", 29);
    const QByteArray specHeap = heap(makeModel + QByteArray(1, '\0'), {{0x080A, 29, 0}});
    const QByteArray propsData = info + name + specHeap + exifHeap;
    const QByteArray props = heap(propsData, {{0x1810, 28, 0}, {0x0816, 32, 28},
                                              {0x2807, quint32(specHeap.size()), 60},
                                              {0x300B, quint32(exifHeap.size()), 60 + quint32(specHeap.size())}});
    const QByteArray raw(rawBytes, '\x55');
    const QByteArray jpeg = TinyJpeg(900, 'w');
    const QByteArray thumb = TinyJpeg(300, 'v');
    const QByteArray rootData = raw + jpeg + thumb + props;
    const quint32 propsAt = quint32(raw.size() + jpeg.size() + thumb.size());
    const QByteArray root = heap(rootData, {{0x2005, quint32(raw.size()), 0},
                                            {0x2007, quint32(jpeg.size()), quint32(raw.size())},
                                            {0x2008, quint32(thumb.size()), quint32(raw.size() + jpeg.size())},
                                            {0x300A, quint32(props.size()), propsAt}});
    b.bytes = QByteArray("II", 2) + Le32(26) + QByteArray("HEAPCCDR", 8) + Le32(0x00010002) + QByteArray(8, '\0')
        + root;
    b.preview1Offset = 26 + raw.size();
    b.preview1Length = quint32(jpeg.size());
    b.preview2Offset = 26 + raw.size() + jpeg.size();
    b.preview2Length = quint32(thumb.size());
    b.info = QStringLiteral("(64x48)");
    return b;
}

// An X3F file: header, a raw image section, the JPEG preview section (whose
// EXIF block has a Sigma maker note with a thumbnail), a property section,
// and the closing directory with its own offset last.
Built X3f(int rawBytes)
{
    Built b = Begin("X3F", 14, "X3F", "", "");
    const QByteArray date = "2008:04:05 06:07:08";
    // The Sigma maker note's thumbnail lies inside the EXIF block: its
    // offset is patched once the block's layout is known.
    TiffAssembler::Tag start{0x001A, 4, 1, Be32(0)}, length{0x001B, 4, 1, Be32(200)};
    QByteArray exif = ExifBlock(true, "SIGMA", "SIGMA SD14", date, QByteArray("SIGMA\0\0\0\x01\0", 10),
                                {start, length}, 0);
    const quint32 thumbInExif = quint32(exif.size());
    exif += TinyJpeg(200, 's');
    // Patch the 0x001A value: find the note's directory entry in the block.
    const int entry = exif.indexOf(QByteArray("\x00\x1A\x00\x04\x00\x00\x00\x01", 8));
    exif.replace(entry + 8, 4, Be32(thumbInExif));
    const QByteArray jpeg = JpegWithExif(exif, int(exif.size()) + 700);

    QByteArray file = QByteArray("FOVb", 4) + Le32(0x00020002) + QByteArray(16, '\x07') + Le32(0) + Le32(160)
        + Le32(120) + Le32(0);
    file += QByteArray(64 - file.size(), '\0');
    auto section = [](quint32 type, quint32 format, quint32 cols, quint32 rows, const QByteArray &data) {
        return QByteArray("SECi\0\0\2\0", 8) + Le32(type) + Le32(format) + Le32(cols) + Le32(rows) + Le32(cols * 3)
            + data;
    };
    const quint32 rawAt = quint32(file.size());
    const QByteArray rawSection = section(3, 30, 64, 48, QByteArray(rawBytes, '\x55'));
    file += rawSection;
    const quint32 jpegSectionAt = quint32(file.size());
    const QByteArray jpegSection = section(2, 18, 160, 120, jpeg) + QByteArray(2, '\0'); // padded
    file += jpegSection;
    const quint32 propAt = quint32(file.size());
    const QByteArray prop = QByteArray("SECp\0\0\2\0", 8) + QByteArray(24, '\0');
    file += prop;
    const quint32 dirAt = quint32(file.size());
    file += QByteArray("SECd\0\0\2\0", 8) + Le32(3);
    file += Le32(rawAt) + Le32(quint32(rawSection.size())) + QByteArray("IMA2", 4);
    file += Le32(jpegSectionAt) + Le32(quint32(jpegSection.size())) + QByteArray("IMA2", 4);
    file += Le32(propAt) + Le32(quint32(prop.size())) + QByteArray("PROP", 4);
    file += Le32(dirAt);
    b.bytes = file;
    b.preview1Offset = jpegSectionAt + 28;
    b.preview1Length = quint32(jpeg.size());
    b.preview2Offset = jpegSectionAt + 28 + 12 + thumbInExif;
    b.preview2Length = 200;
    b.info = QStringLiteral("(Apr 05, 2008 06-07 AM)SIGMA SIGMA SD14(160x120)");
    return b;
}

// A RAF file: the header with the camera's name and the pointer words, the
// JPEG preview (its EXIF block little-endian, with a thumbnail), the CFA
// header, and the raw CFA data last.
Built Raf()
{
    Built b = Begin("RAF", 11, "RAF", "Fujifilm", "S5Pro");
    quint32 thumb = 0;
    const QByteArray exif = ExifBlock(false, "FUJIFILM", "FinePix S5Pro", "2007:05:22 13:58:30", QByteArray(), {},
                                      180, &thumb);
    const QByteArray jpeg = JpegWithExif(exif, int(exif.size()) + 1000);
    const quint32 jpegAt = 148;
    const QByteArray cfaHeader = Be32(2) + Be16(0x0100) + Be16(4) + Be16(48) + Be16(64) + Be16(0x0111) + Be16(4)
        + Be16(48) + Be16(64);
    const quint32 cfaHeaderAt = jpegAt + quint32(jpeg.size());
    const quint32 cfaAt = cfaHeaderAt + quint32(cfaHeader.size());
    const QByteArray cfa(64 * 48 * 2, '\x55');
    QByteArray head = QByteArray("FUJIFILMCCD-RAW 0201FF383501", 28);
    head += QByteArray("FinePix S5Pro").leftJustified(32, '\0');
    head += QByteArray("0100", 4) + QByteArray(20, '\0');
    head += Be32(jpegAt) + Be32(quint32(jpeg.size())) + Be32(cfaHeaderAt) + Be32(quint32(cfaHeader.size()))
        + Be32(cfaAt) + Be32(quint32(cfa.size()));
    head += QByteArray(int(jpegAt) - head.size(), '\0');
    b.bytes = head + jpeg + cfaHeader + cfa;
    b.preview1Offset = jpegAt;
    b.preview1Length = quint32(jpeg.size());
    b.preview2Offset = jpegAt + 12 + thumb;
    b.preview2Length = 180;
    b.info = QStringLiteral("(May 22, 2007 01-58 PM)FUJIFILM FinePix S5Pro");
    return b;
}

} // namespace rawfiles
