/*
 * Assembles small synthetic raw files in memory and returns each as a Built: the bytes together
 * with the type, camera, preview positions and info text that go with them. A position is not
 * known until its data is appended, so a builder writes a directory with zero placeholders,
 * appends the data, then patches the entry with the place Append returned. Most helpers work on
 * one TiffAssembler passed by reference, so the order of calls is the order of the data in the
 * file. Lengths taken from Pos() count everything appended so far, which is why closing steps must
 * come directly after the block they measure.
 */
#include "RawFileBuilders.h"

#include "TiffAssembler.h"

// The TIFF-structured formats. Each file follows its format's public layout:
// IFD0 with the camera's make, model and date, the Exif directory with the
// maker note as the camera writes it, the previews, and a raw directory
// (TIFF/EP colour filter array) whose strip holds the image data.
namespace rawfiles {

namespace {

using Tag = TiffAssembler::Tag;

// The expected info strings carry these sizes as the literal text 64x48, and Arw stores each in a
// single byte, so a change here must be made there too and stay below 256.
constexpr quint32 kWidth = 64;
constexpr quint32 kHeight = 48;
// 64 * 48 * 2 = 6144 bytes, the default for both the StripByteCounts entry and the strip that
// PlaceRaw appends.
constexpr quint32 kRawBytes = kWidth * kHeight * 2; // 16-bit samples

enum : quint16 {
    NewSubfileType = 0x00FE,
    ImageWidth = 0x0100,
    ImageLength = 0x0101,
    BitsPerSample = 0x0102,
    Compression = 0x0103,
    Photometric = 0x0106,
    ImageDescription = 0x010E,
    Make = 0x010F,
    Model = 0x0110,
    StripOffsets = 0x0111,
    Orientation = 0x0112,
    SamplesPerPixel = 0x0115,
    RowsPerStrip = 0x0116,
    StripByteCounts = 0x0117,
    PlanarConfiguration = 0x011C,
    DateTime = 0x0132,
    TileWidth = 0x0142,
    TileLength = 0x0143,
    TileOffsets = 0x0144,
    TileByteCounts = 0x0145,
    SubIfds = 0x014A,
    JpegOffset = 0x0201,
    JpegLength = 0x0202,
    Xmp = 0x02BC,
    CfaRepeat = 0x828D,
    CfaPattern = 0x828E,
    ExifIfd = 0x8769,
    ExifVersion = 0x9000,
    DateTimeOriginal = 0x9003,
    MakerNote = 0x927C,
    PixelX = 0xA002,
    PixelY = 0xA003,
    DngVersion = 0xC612,
    UniqueCameraModel = 0xC614,
    DefaultCropSize = 0xC620,
    DngPrivateData = 0xC634,
};

// Raw sample bytes: one repeated value, so no other signature stands in them.
QByteArray RawData(quint32 bytes = kRawBytes)
{
    // A caller that passes its own length must give the same number to the directory's
    // StripByteCounts, as nothing here compares the two.
    return QByteArray(int(bytes), '\x55');
}

// The tags of a raw image directory of one uncompressed strip; StripOffsets
// is patched once the strip is placed.
QList<Tag> RawTags(const TiffAssembler &a, quint32 bytes = kRawBytes)
{
    // The position of the first entries matters: Mef replaces elements 1 and 2, width and length,
    // by index. The explicit length 4 on the CFA pattern is needed because its first byte is zero,
    // at which a plain C string would end.
    return {a.Long(NewSubfileType, 0),
            a.Long(ImageWidth, kWidth),
            a.Long(ImageLength, kHeight),
            a.Short(BitsPerSample, 16),
            a.Short(Compression, 1),
            a.Short(Photometric, 32803),
            a.Long(StripOffsets, 0),
            a.Short(SamplesPerPixel, 1),
            a.Long(RowsPerStrip, kHeight),
            a.Long(StripByteCounts, bytes),
            a.Short(PlanarConfiguration, 1),
            a.Shorts(CfaRepeat, {2, 2}),
            {CfaPattern, 1, 4, QByteArray("\x00\x01\x01\x02", 4)}};
}

// Places the raw strip of the directory at `dir` and returns its position.
quint32 PlaceRaw(TiffAssembler &a, quint32 dir, quint32 bytes = kRawBytes)
{
    // Patches the offset but not StripByteCounts, so `bytes` must equal what the directory already
    // says. The directory must have been written with a StripOffsets entry.
    const quint32 at = a.Append(RawData(bytes));
    a.SetValue(dir, StripOffsets, at);
    return at;
}

// Places a JPEG for the JPEGInterchangeFormat pair of the directory at `dir`.
quint32 PlaceJpeg(TiffAssembler &a, quint32 dir, int size, quint32 base = 0, char fill = 'j')
{
    // JpegOffset is stored relative to `base`, while the returned position counts from the start
    // of the file, which is what the preview offsets in Built need. JpegLength is left alone, so
    // the directory must already hold `size`.
    const quint32 at = a.Append(TinyJpeg(size, fill));
    a.SetValue(dir, JpegOffset, at - base);
    return at;
}

// Writes the Exif directory (with a maker note placeholder when asked) and
// points IFD0 at it.
quint32 WriteExif(TiffAssembler &a, quint32 ifd0, const QByteArray &date, bool makerNote)
{
    // IFD0 must already hold an ExifIfd placeholder. The caller keeps the returned position,
    // because EndMakerNote later patches the empty MakerNote entry in this directory.
    QList<Tag> tags{{ExifVersion, 7, 4, QByteArray("0221")}, a.Ascii(DateTimeOriginal, date)};
    if (makerNote)
        tags.append(a.Undefined(MakerNote, QByteArray()));
    const quint32 exif = a.WriteIfd(tags);
    a.SetValue(ifd0, ExifIfd, exif);
    return exif;
}

// Ends the maker note that began at `start`: the Exif entry gets its place
// and length.
void EndMakerNote(TiffAssembler &a, quint32 exif, quint32 start)
{
    // The length is whatever has been appended since `start`, so this must run after the last part
    // of the note and before anything that lies outside it.
    a.SetValue(exif, MakerNote, start, a.Pos() - start);
}

// A Nikon maker note: prefix, its own TIFF header, Quality and a preview
// directory whose JPEG lies inside the note. Returns the JPEG's position.
quint32 NikonNote(TiffAssembler &a, const QByteArray &quality, int jpegSize, quint32 &noteStart)
{
    const bool be = a.BigEndian();
    // The prefix holds zero bytes, so its length of 10 is given explicitly. `noteStart` marks this
    // prefix, whereas the note's own offsets count from the TIFF header behind it.
    noteStart = a.Append(QByteArray("Nikon\0\x02\x10\0\0", 10));
    // Four bytes of byte order and magic plus four of offset make 8, so the stored 8 points right
    // behind this header. The byte order follows that of the enclosing file.
    const quint32 base = a.Append((be ? QByteArray("MM\0\x2A", 4) : QByteArray("II\x2A\0", 4)) + a.U32(8));
    const quint32 dir = a.WriteIfd({a.Undefined(0x0001, "0210"), a.Ascii(0x0004, quality), a.Long(0x0011, 0)}, base);
    const quint32 preview = a.WriteIfd({a.Long(JpegOffset, 0), a.Long(JpegLength, quint32(jpegSize))}, base);
    // Stored relative to the note's header, like all offsets in the note; a file offset here would
    // send a reader to the wrong place.
    a.SetValue(dir, 0x0011, preview - base);
    return PlaceJpeg(a, preview, jpegSize, base, 'n');
}

} // namespace

// Fills in the identity fields only. Bytes, preview positions and info keep their defaults until
// the builder sets them, and KodakTiff and KodakRaw leave the last two that way.
Built Begin(const char *label, int typeId, const char *typeName, const char *make, const char *model)
{
    Built b;
    b.label = QString::fromLatin1(label);
    b.typeId = typeId;
    b.typeName = QString::fromLatin1(typeName);
    b.make = make;
    b.model = model;
    return b;
}

QByteArray TinyJpeg(int size, char fill)
{
    // The header is 20 bytes and the end marker 2, so size 600 gets 578 filler bytes. A size below
    // 22 still yields 22 bytes, which would no longer match a directory entry holding the smaller
    // number. There is no frame or scan data, so the result can be located and measured but not
    // decoded.
    QByteArray j("\xFF\xD8\xFF\xE0\x00\x10JFIF\x00\x01\x01\x00\x00\x01\x00\x01\x00\x00", 20);
    j += QByteArray(qMax(0, size - 22), fill);
    return j + QByteArray("\xFF\xD9", 2);
}

// Wraps a finished TIFF block in an APP1 segment and pads the JPEG to `size`. The TIFF starts at
// byte 12: 4 for the two markers, 2 for the segment length, 6 for the Exif prefix; Rw2 relies on
// that number.
QByteArray JpegWithExif(const QByteArray &tiff, int size)
{
    const QByteArray payload = QByteArray("Exif\0\0", 6) + tiff;
    QByteArray j = QByteArray("\xFF\xD8\xFF\xE1", 4);
    // A JPEG segment length is big-endian and counts its own two bytes, hence the + 2. It has 16
    // bits, so the payload may be at most 65533 bytes.
    j += char((payload.size() + 2) >> 8);
    j += char(payload.size() + 2);
    j += payload;
    j += QByteArray(qMax(0, size - int(j.size()) - 2), 'e');
    return j + QByteArray("\xFF\xD9", 2);
}

namespace {
// A Nikon file: IFD0 with two sub-directories (a JPEG preview, the raw
// image), the Exif directory and the maker note with its Quality and its
// preview. NEF stores the preview JPEG before the raw strip, NRW after it.
void NikonFile(Built &b, bool be, const QByteArray &model, const QByteArray &date, const QByteArray &quality,
               bool jpegLast)
{
    TiffAssembler a(be);
    // SubIfds gets two zero elements so that there is room for both positions; SetElement fills
    // them below, element 0 with the preview directory and element 1 with the raw one.
    const quint32 ifd0 = a.WriteIfd({a.Long(NewSubfileType, 1), a.Ascii(Make, "NIKON CORPORATION"),
                                     a.Ascii(Model, model), a.Ascii(DateTime, date), a.Longs(SubIfds, {0, 0}),
                                     a.Long(ExifIfd, 0)});
    a.SetIfd0(ifd0);
    const quint32 exif = WriteExif(a, ifd0, date, true);
    quint32 note = 0;
    b.preview1Offset = NikonNote(a, quality, 600, note);
    b.preview1Length = 600;
    // Closed before the sub-directories are written, as they would otherwise be counted into the
    // note's length.
    EndMakerNote(a, exif, note);
    const quint32 sub1 = a.WriteIfd({a.Long(NewSubfileType, 1), a.Short(Compression, 6), a.Long(JpegOffset, 0),
                                     a.Long(JpegLength, 900)});
    const quint32 sub2 = a.WriteIfd(RawTags(a));
    a.SetElement(ifd0, SubIfds, 0, sub1);
    a.SetElement(ifd0, SubIfds, 1, sub2);
    // The two PlaceRaw calls exclude each other, so the strip is appended once, either before or
    // after the 900-byte JPEG. For NRW this makes the JPEG end the file.
    if (jpegLast)
        PlaceRaw(a, sub2);
    b.preview2Offset = PlaceJpeg(a, sub1, 900);
    b.preview2Length = 900;
    if (!jpegLast)
        PlaceRaw(a, sub2);
    // Taken last, when every placeholder has been patched; bytes taken earlier would still hold
    // zero offsets.
    b.bytes = a.bytes;
}
} // namespace

// The byte order selects the type id as well as the layout. The info text is written out by hand
// from the date, make, model and size: 2006:05:14 09:12:33 becomes May 14, 2006 09-12 AM, without
// the seconds. Change a tag value and the text must follow.
Built Nef(bool be)
{
    Built b = Begin(be ? "NEF (big-endian)" : "NEF (little-endian)", be ? 0 : 1, "NEF", "Nikon", "D2X");
    NikonFile(b, be, "NIKON D2X", "2006:05:14 09:12:33", "RAW    ", false);
    b.info = QStringLiteral("(May 14, 2006 09-12 AM)NIKON CORPORATION NIKON D2X(64x48)");
    return b;
}

Built Nrw()
{
    // The first sub-directory's JPEG is the last thing in the file.
    Built b = Begin("NRW", 53, "NRW", "Nikon", "COOLPIX P7000");
    // An afternoon time, so the expected text shows the 12-hour form: 14:15:16 becomes 02-15 PM.
    NikonFile(b, false, "COOLPIX P7000", "2011:02:03 14:15:16", "NRW    ", true);
    b.info = QStringLiteral("(Feb 03, 2011 02-15 PM)NIKON CORPORATION COOLPIX P7000(64x48)");
    return b;
}

Built Cr2()
{
    Built b = Begin("CR2", 3, "CR2", "Canon", "EOS 40D");
    TiffAssembler a(false);
    // Must come before the first directory. These 8 bytes follow the 8-byte TIFF header, so the
    // zero written here for the raw directory lies at 8 + 4 = 12, the fixed position patched
    // further down.
    a.bytes += QByteArray("CR\x02\x00", 4) + a.U32(0); // version, raw directory
    const QByteArray date = "2008:07:21 18:30:05";
    const quint32 ifd0 = a.WriteIfd({a.Long(ImageWidth, kWidth), a.Long(ImageLength, kHeight),
                                     a.Short(Compression, 6), a.Ascii(Make, "Canon"),
                                     a.Ascii(Model, "Canon EOS 40D"), a.Long(StripOffsets, 0),
                                     a.Short(Orientation, 1), a.Long(StripByteCounts, 800),
                                     a.Ascii(DateTime, date), a.Long(ExifIfd, 0)});
    a.SetIfd0(ifd0);
    // Built by hand rather than with WriteExif, which has no room for the PixelX and PixelY
    // entries.
    const quint32 exif = a.WriteIfd({{ExifVersion, 7, 4, QByteArray("0221")}, a.Ascii(DateTimeOriginal, date),
                                     a.Undefined(MakerNote, QByteArray()), a.Short(PixelX, kWidth),
                                     a.Short(PixelY, kHeight)});
    a.SetValue(ifd0, ExifIfd, exif);
    // The Canon maker note: a directory with file offsets.
    const quint32 note = a.WriteIfd({a.Shorts(0x0001, {92, 2, 0, 4}), a.Long(0x0015, 0x90000000),
                                     a.Ascii(0x0006, "Canon EOS 40D")});
    EndMakerNote(a, exif, note);
    const quint32 ifd1 = a.WriteIfd({a.Short(Compression, 6), a.Long(JpegOffset, 0), a.Long(JpegLength, 300)});
    // The directories form a chain, IFD0 to IFD1 to the raw one. The raw directory is reachable in
    // two ways, through this chain and through the header field at byte 12, and both must name the
    // same place.
    a.SetNext(ifd0, ifd1);
    const quint32 raw = a.WriteIfd({a.Short(Compression, 6), a.Long(StripOffsets, 0),
                                    a.Long(StripByteCounts, kRawBytes), a.Long(0xC5D8, 1)});
    a.SetNext(ifd1, raw);
    a.Put32(12, raw);
    // IFD0 describes its preview with strip tags and not with the JPEG pair, so PlaceJpeg does not
    // fit and StripOffsets is patched by hand. The length 800 must match the StripByteCounts
    // written above.
    b.preview1Offset = a.Append(TinyJpeg(800));
    a.SetValue(ifd0, StripOffsets, quint32(b.preview1Offset));
    b.preview1Length = 800;
    b.preview2Offset = PlaceJpeg(a, ifd1, 300);
    b.preview2Length = 300;
    PlaceRaw(a, raw);
    b.bytes = a.bytes;
    b.info = QStringLiteral("(Jul 21, 2008 06-30 PM)Canon Canon EOS 40D(64x48)");
    return b;
}

Built Orf()
{
    Built b = Begin("ORF", 4, "ORF", "Olympus", "E-510");
    TiffAssembler a(false, QByteArray("IIRO", 4));
    // There is no separate raw directory in this file: IFD0 itself carries the raw tags, so the
    // strip is later placed for `ifd0`.
    QList<Tag> tags = RawTags(a);
    tags += {a.Ascii(Make, "OLYMPUS IMAGING CORP.  "), a.Ascii(Model, "E-510"),
             a.Ascii(DateTime, "2007:11:02 07:45:00"), a.Long(ExifIfd, 0)};
    const quint32 ifd0 = a.WriteIfd(tags);
    a.SetIfd0(ifd0);
    const quint32 exif = WriteExif(a, ifd0, "2007:11:02 07:45:00", true);
    // The maker note: "OLYMPUS", zero, "II", version; its directory at 12 and
    // its offsets from its own start.
    const quint32 note = a.Append(QByteArray("OLYMPUS\0II\x03\0", 12));
    const quint32 noteDir = a.WriteIfd({a.Undefined(0x0000, "0100"), a.Undefined(0x0100, QByteArray())}, note);
    b.preview1Offset = a.Append(TinyJpeg(400, 'o'));
    b.preview1Length = 400;
    // The preview starts at a file offset, but the entry wants the distance from the start of the
    // note, so `note` is subtracted. The preview is part of the note, which is why EndMakerNote
    // comes after it.
    a.SetValue(noteDir, 0x0100, quint32(b.preview1Offset) - note, 400);
    EndMakerNote(a, exif, note);
    const quint32 ifd1 = a.WriteIfd({a.Short(Compression, 6), a.Long(JpegOffset, 0), a.Long(JpegLength, 700)});
    a.SetNext(ifd0, ifd1);
    b.preview2Offset = PlaceJpeg(a, ifd1, 700);
    b.preview2Length = 700;
    PlaceRaw(a, ifd0);
    b.bytes = a.bytes;
    // The three spaces before E-510 are intended: two end the Make value and one separates make
    // from model.
    b.info = QStringLiteral("(Nov 02, 2007 07-45 AM)OLYMPUS IMAGING CORP.   E-510(64x48)");
    return b;
}

// SONY files: IFD0 with the JPEG preview and the raw sub-directory, IFD1
// with a thumbnail.
namespace {
// The positions a caller still needs after SonyBegin: `ifd0` to patch the extra entries, `raw` to
// place the strip.
struct SonyLayout
{
    quint32 ifd0 = 0;
    quint32 raw = 0;
};

// Writes everything the SR2 and ARW files share but leaves the raw strip to the caller, so that
// Arw can put its maker note in front of it. IFD0 is written here, so entries to be patched later
// have to be passed in `extra` as placeholders.
SonyLayout SonyBegin(TiffAssembler &a, Built &b, const char *model, const QByteArray &date, const QList<Tag> &extra)
{
    SonyLayout l;
    QList<Tag> tags{a.Long(NewSubfileType, 1), a.Ascii(Make, "SONY"), a.Ascii(Model, model),
                    a.Ascii(DateTime, date), a.Long(JpegOffset, 0), a.Long(JpegLength, 640),
                    a.Long(SubIfds, 0)};
    tags += extra;
    l.ifd0 = a.WriteIfd(tags);
    a.SetIfd0(l.ifd0);
    b.preview1Offset = PlaceJpeg(a, l.ifd0, 640);
    b.preview1Length = 640;
    const quint32 ifd1 = a.WriteIfd({a.Short(Compression, 6), a.Long(JpegOffset, 0), a.Long(JpegLength, 200)});
    a.SetNext(l.ifd0, ifd1);
    b.preview2Offset = PlaceJpeg(a, ifd1, 200);
    b.preview2Length = 200;
    l.raw = a.WriteIfd(RawTags(a));
    a.SetValue(l.ifd0, SubIfds, l.raw);
    return l;
}
} // namespace

Built Sr2()
{
    Built b = Begin("SR2", 5, "SR2", "Sony", "DSC-R1");
    TiffAssembler a(false);
    const SonyLayout l = SonyBegin(a, b, "DSC-R1", "2006:03:04 11:20:00", {});
    PlaceRaw(a, l.raw);
    b.bytes = a.bytes;
    b.info = QStringLiteral("(Mar 04, 2006 11-20 AM)SONY DSC-R1(64x48)");
    return b;
}

Built Arw(bool minoltaNote)
{
    Built b = Begin(minoltaNote ? "ARW (Minolta note)" : "ARW", 6, "ARW", "Sony",
                    minoltaNote ? "DSLR-A100" : "DSLR-A700");
    TiffAssembler a(false);
    const QByteArray date = "2009:09:09 21:09:09";
    QList<Tag> extra{a.Long(ExifIfd, 0)};
    if (minoltaNote)
        extra.append(a.Undefined(DngPrivateData, QByteArray()));
    const SonyLayout l = SonyBegin(a, b, minoltaNote ? "DSLR-A100" : "DSLR-A700", date, extra);
    const quint32 exif = WriteExif(a, l.ifd0, date, true);
    const quint32 note = a.Append(QByteArray("SONY DSC \0\0\0", 12));
    quint32 minolta = 0;
    if (minoltaNote) {
        // Both directories belong to the maker note and are written before it is closed. No base
        // is passed, and the link from the first to the second is a plain file position.
        const quint32 sony = a.WriteIfd({a.Long(0xB028, 0)});
        minolta = a.WriteIfd({a.Undefined(0x0000, "MLT0"), a.Long(0x0040, 0)});
        a.SetValue(sony, 0xB028, minolta);
    } else {
        a.WriteIfd({a.Long(0xB020, 0)});
    }
    EndMakerNote(a, exif, note);
    if (minoltaNote) {
        // The private block: "\0MRI", then "\0PRD" with the sensor size.
        QByteArray prd = QByteArray("\0MRI", 4) + QByteArray(4, '\0') + QByteArray("\0PRD", 4) + QByteArray(4, '\0')
            + QByteArray("21810002", 8) + QByteArray(2, '\0');
        // Appended after 26 fixed bytes, width at 26 and height at 28. Each is one byte followed
        // by a zero, a little-endian 16-bit number: 64 gives 40 00, 48 gives 30 00 in hexadecimal.
        prd += char(kWidth) + QByteArray(1, '\0') + char(kHeight) + QByteArray(1, '\0');
        const quint32 mri = a.Append(prd);
        a.SetValue(l.ifd0, DngPrivateData, mri, prd.size());
    }
    PlaceRaw(a, l.raw);
    // The distance from the raw directory to the end of the file, so it can be taken only once the
    // strip is in place; it covers the Exif directory, the maker note and the private block in
    // between as well.
    if (minoltaNote)
        a.SetValue(minolta, 0x0040, a.Pos() - l.raw);
    b.bytes = a.bytes;
    // The size is expected only for the variant with the private block; the other text ends with
    // the model.
    b.info = minoltaNote ? QStringLiteral("(Sep 09, 2009 09-09 PM)SONY DSLR-A100(64x48)")
                         : QStringLiteral("(Sep 09, 2009 09-09 PM)SONY DSLR-A700");
    return b;
}

Built Srf()
{
    Built b = Begin("SRF", 57, "SRF", "Sony", "DSC-F828");
    TiffAssembler a(false);
    const quint32 ifd0 = a.WriteIfd({a.Long(ImageWidth, kWidth), a.Long(ImageLength, kHeight),
                                     a.Ascii(Make, "SONY"), a.Ascii(Model, "DSC-F828"), a.Long(StripOffsets, 0),
                                     a.Long(StripByteCounts, kRawBytes), a.Ascii(DateTime, "2004:04:01 12:00:01"),
                                     a.Long(0x0286, 0), a.Long(ExifIfd, 0)});
    a.SetIfd0(ifd0);
    // The preview has a directory of its own, reached through entry 0x0286 of IFD0 and not through
    // SubIfds or the directory chain.
    const quint32 preview = a.WriteIfd({a.Long(JpegOffset, 0), a.Long(JpegLength, 512)});
    a.SetValue(ifd0, 0x0286, preview);
    b.preview1Offset = PlaceJpeg(a, preview, 512);
    b.preview1Length = 512;
    const quint32 exif = WriteExif(a, ifd0, "2004:04:01 12:00:01", true);
    // The maker note, then right behind it the raw data.
    const quint32 note = a.Append(QByteArray("SONY DSC \0\0\0", 12));
    a.WriteIfd({a.Long(0x7200, 0), a.Long(0x7201, 0)});
    EndMakerNote(a, exif, note);
    // Comes after EndMakerNote so that any padding stays outside the note's length, and before
    // PlaceRaw so that the strip starts at the aligned position.
    a.Align();
    PlaceRaw(a, ifd0);
    b.bytes = a.bytes;
    b.info = QStringLiteral("(Apr 01, 2004 12-00 PM)SONY DSC-F828(64x48)");
    return b;
}

Built Pef()
{
    Built b = Begin("PEF", 13, "PEF", "Pentax", "K10D");
    TiffAssembler a(true);
    QList<Tag> tags = RawTags(a);
    tags += {a.Ascii(Make, "PENTAX Corporation"), a.Ascii(Model, "PENTAX K10D"),
             a.Ascii(DateTime, "2007:01:30 16:40:50"), a.Long(ExifIfd, 0)};
    const quint32 ifd0 = a.WriteIfd(tags);
    a.SetIfd0(ifd0);
    const quint32 exif = WriteExif(a, ifd0, "2007:01:30 16:40:50", true);
    // The Pentax maker note: "AOC\0MM", its directory; the preview's start
    // and length are file offsets.
    const quint32 note = a.Append(QByteArray("AOC\0MM", 6));
    const quint32 noteDir = a.WriteIfd({a.Long(0x0003, 350), a.Long(0x0004, 0)});
    // This preview is recorded as the second although it is written first; the first is the
    // 1500-byte one of IFD2. It lies inside the note, before EndMakerNote, and its length 350 must
    // match entry 0x0003.
    b.preview2Offset = a.Append(TinyJpeg(350, 'p'));
    b.preview2Length = 350;
    a.SetValue(noteDir, 0x0004, quint32(b.preview2Offset));
    EndMakerNote(a, exif, note);
    PlaceRaw(a, ifd0);
    const quint32 ifd1 = a.WriteIfd({a.Short(Compression, 6), a.Long(JpegOffset, 0), a.Long(JpegLength, 160)});
    a.SetNext(ifd0, ifd1);
    // This 160-byte thumbnail is left out of Built, which records two previews.
    PlaceJpeg(a, ifd1, 160);
    const quint32 ifd2 = a.WriteIfd({a.Short(Compression, 6), a.Long(JpegOffset, 0), a.Long(JpegLength, 1500)});
    a.SetNext(ifd1, ifd2);
    // IFD2's large JPEG ends the file.
    b.preview1Offset = PlaceJpeg(a, ifd2, 1500);
    b.preview1Length = 1500;
    b.bytes = a.bytes;
    b.info = QStringLiteral("(Jan 30, 2007 04-40 PM)PENTAX Corporation PENTAX K10D(64x48)");
    return b;
}

Built Dng(bool be)
{
    Built b = Begin(be ? "DNG (big-endian)" : "DNG (little-endian, maker note kept)", be ? 50 : 49, "DNG",
                    be ? "Leica" : "Nikon", be ? "M8" : "D3");
    TiffAssembler a(be);
    const QByteArray make = be ? "Leica Camera AG" : "NIKON CORPORATION";
    const QByteArray model = be ? "M8 Digital Camera" : "NIKON D3";
    const QByteArray date = "2010:12:24 23:59:58";
    // IFD0 holds a small RGB picture of its own, 16 * 12 * 3 = 576 bytes, while the raw image sits
    // in a sub-directory. No Exif directory is written, so DateTime here is the file's one date.
    // Xmp starts with count 0 and gets its place and length at the end.
    QList<Tag> tags{a.Long(NewSubfileType, 1), a.Long(ImageWidth, 16), a.Long(ImageLength, 12),
                    a.Shorts(BitsPerSample, {8, 8, 8}), a.Short(Compression, 1), a.Short(Photometric, 2),
                    a.Ascii(Make, make), a.Ascii(Model, model), a.Long(StripOffsets, 0),
                    a.Short(SamplesPerPixel, 3), a.Long(RowsPerStrip, 12), a.Long(StripByteCounts, 16 * 12 * 3),
                    a.Ascii(DateTime, date), a.Longs(SubIfds, {0, 0}), {Xmp, 1, 0, QByteArray()},
                    {DngVersion, 1, 4, QByteArray("\x01\x01\x00\x00", 4)}, a.Ascii(UniqueCameraModel, model)};
    if (!be)
        tags.append(a.Undefined(DngPrivateData, QByteArray()));
    const quint32 ifd0 = a.WriteIfd(tags);
    a.SetIfd0(ifd0);
    QList<Tag> rawTags = RawTags(a);
    rawTags += {a.Longs(DefaultCropSize, {kWidth, kHeight})};
    const quint32 raw = a.WriteIfd(rawTags);
    const quint32 preview = a.WriteIfd({a.Long(NewSubfileType, 1), a.Short(Compression, 7),
                                        a.Long(StripOffsets, 0), a.Long(StripByteCounts, 1000)});
    // Element 0 is the raw directory and element 1 the preview, the reverse of the order in
    // NikonFile.
    a.SetElement(ifd0, SubIfds, 0, raw);
    a.SetElement(ifd0, SubIfds, 1, preview);
    PlaceRaw(a, ifd0, 16 * 12 * 3);
    b.preview1Offset = a.Append(TinyJpeg(1000, 'd'));
    b.preview1Length = 1000;
    a.SetValue(preview, StripOffsets, quint32(b.preview1Offset));
    if (!be) {
        // The private block keeps the camera's maker note: "Adobe", "MakN",
        // its length, the note's byte order and first offset, then the note.
        const quint32 pd = a.Append(QByteArray("Adobe\0MakN", 10) + QByteArray(4, '\0') + QByteArray("II", 2)
                                    + a.U32(0));
        quint32 note = 0;
        b.preview2Offset = NikonNote(a, "RAW    ", 450, note);
        b.preview2Length = 450;
        // Measured directly after the note, before the raw strip is appended. It counts from the
        // Nikon prefix and leaves out the 20 bytes of the private block's own header.
        const quint32 noteLength = a.Pos() - note;
        // The length goes right behind the 10 bytes of "Adobe", zero and "MakN". It is written
        // high byte first although this file is little-endian. Four bytes replace four, so
        // positions already stored stay valid.
        a.bytes.replace(int(pd) + 10, 4, QByteArray(1, char(noteLength >> 24)) + char(noteLength >> 16)
                                             + char(noteLength >> 8) + char(noteLength));
        a.SetValue(ifd0, DngPrivateData, pd, a.Pos() - pd);
    }
    PlaceRaw(a, raw);
    // The XMP packet is the last thing in the file.
    const QByteArray xmp = "<x:xmpmeta xmlns:x='adobe:ns:meta/'></x:xmpmeta>";
    const quint32 xmpAt = a.Append(xmp);
    a.SetValue(ifd0, Xmp, xmpAt, xmp.size());
    b.bytes = a.bytes;
    b.info = QStringLiteral("(Dec 24, 2010 11-59 PM)") + QString::fromLatin1(make + ' ' + model)
        + QStringLiteral("(64x48)");
    return b;
}

Built Erf()
{
    Built b = Begin("ERF", 15, "ERF", "Epson", "R-D1");
    TiffAssembler a(false);
    const quint32 ifd0 = a.WriteIfd({a.Long(NewSubfileType, 1), a.Ascii(ImageDescription, "EPSON DSC"),
                                     a.Ascii(Make, "SEIKO EPSON CORP."), a.Ascii(Model, "R-D1"),
                                     a.Ascii(DateTime, "2005:06:07 08:09:10"), a.Long(SubIfds, 0),
                                     a.Long(ExifIfd, 0)});
    a.SetIfd0(ifd0);
    const quint32 exif = WriteExif(a, ifd0, "2005:06:07 08:09:10", true);
    // The Epson maker note: "EPSON", zero, version; a directory whose entry
    // 0x0280 holds the preview's length and file offset.
    const quint32 note = a.Append(QByteArray("EPSON\0\x01\0", 8));
    const quint32 noteDir = a.WriteIfd({a.Undefined(0x0280, QByteArray())});
    // The preview is appended later, outside the note, so the note's length covers just its prefix
    // and directory.
    EndMakerNote(a, exif, note);
    const quint32 raw = a.WriteIfd(RawTags(a));
    a.SetValue(ifd0, SubIfds, raw);
    PlaceRaw(a, raw);
    // The preview ends the file.
    b.preview1Offset = a.Append(TinyJpeg(900, 'r'));
    b.preview1Length = 900;
    a.SetValue(noteDir, 0x0280, quint32(b.preview1Offset), 900);
    b.bytes = a.bytes;
    // The expected text starts with ImageDescription, "EPSON DSC", in place of Make, and carries
    // no size.
    b.info = QStringLiteral("(Jun 07, 2005 08-09 AM)EPSON DSC R-D1");
    return b;
}

Built Mef()
{
    Built b = Begin("MEF", 52, "MEF", "Mamiya", "ZD");
    TiffAssembler a(true);
    const quint32 ifd0 = a.WriteIfd({a.Long(NewSubfileType, 1), a.Ascii(Make, "Mamiya-OP Co.,Ltd."),
                                     a.Ascii(Model, "ZD"), a.Ascii(DateTime, "2005:10:10 10:10:10"),
                                     a.Long(SubIfds, 0)});
    a.SetIfd0(ifd0);
    QList<Tag> rawTags = RawTags(a);
    // Swaps the LONG width and length for SHORT ones, so this file covers the other integer type
    // for the same two tags. The indexes depend on the order of the list in RawTags.
    rawTags[1] = a.Short(ImageWidth, kWidth);
    rawTags[2] = a.Short(ImageLength, kHeight);
    const quint32 raw = a.WriteIfd(rawTags);
    a.SetValue(ifd0, SubIfds, raw);
    PlaceRaw(a, raw);
    b.bytes = a.bytes;
    b.info = QStringLiteral("(Oct 10, 2005 10-10 AM)Mamiya-OP Co.,Ltd. ZD(64x48)");
    return b;
}

Built Mos()
{
    Built b = Begin("MOS", 65, "MOS", "Leaf", "Aptus 22");
    TiffAssembler a(true);
    const quint32 ifd0 = a.WriteIfd({a.Long(NewSubfileType, 0), a.Long(ImageWidth, kWidth),
                                     a.Long(ImageLength, kHeight), a.Short(BitsPerSample, 16),
                                     a.Short(Compression, 1), a.Short(Photometric, 32803), a.Ascii(Make, "Leaf"),
                                     a.Ascii(Model, "Aptus 22"), a.Long(TileWidth, kWidth),
                                     a.Long(TileLength, kHeight), a.Long(TileOffsets, 0),
                                     a.Long(TileByteCounts, kRawBytes), a.Undefined(0x8606, QByteArray())});
    a.SetIfd0(ifd0);
    // The Leaf blocks: "PKTS", version, 40-byte name, length, data.
    auto block = [&a](const QByteArray &name, const QByteArray &data) {
        // Each block has a 52-byte header: 8 for the mark and version, 40 for the zero-padded
        // name, 4 for the data length. A name must not exceed 40 characters, or the padding count
        // turns negative.
        QByteArray out = QByteArray("PKTS\0\0\0\1", 8) + name + QByteArray(40 - int(name.size()), '\0');
        return out + a.U32(quint32(data.size())) + data;
    };
    const QByteArray chain = block("camera_profile", QByteArray(60, 'c')) + block("CaptProf", QByteArray(30, 'k'))
        + block("JPEG_preview_data", TinyJpeg(700, 'l'));
    const quint32 leaf = a.Append(chain);
    a.SetValue(ifd0, 0x8606, leaf, chain.size());
    // Counted back from the end of the chain, so the JPEG block must stay last and its size must
    // stay 700. The chain is (52 + 60) + (52 + 30) + (52 + 700) = 946 bytes, which puts the JPEG
    // at 246.
    b.preview1Offset = leaf + chain.size() - 700;
    b.preview1Length = 700;
    // The image is described as one tile covering the whole picture, so TileOffsets is patched
    // here; PlaceRaw would look for StripOffsets.
    const quint32 tile = a.Append(RawData());
    a.SetValue(ifd0, TileOffsets, tile);
    b.bytes = a.bytes;
    // The file holds neither a date nor an info text for the camera, so the size is all that is
    // expected.
    b.info = QStringLiteral("(64x48)");
    return b;
}

Built Rw2()
{
    Built b = Begin("RW2", 51, "RW2", "Panasonic", "DMC-LX3");
    TiffAssembler a(false, QByteArray("IIU\0", 4));
    // The embedded JPEG's EXIF block, with a thumbnail in its IFD1.
    TiffAssembler e(false);
    const quint32 e0 = e.WriteIfd({e.Ascii(Make, "Panasonic"), e.Ascii(Model, "DMC-LX3")});
    e.SetIfd0(e0);
    const quint32 e1 = e.WriteIfd({e.Short(Compression, 6), e.Long(JpegOffset, 0), e.Long(JpegLength, 240)});
    e.SetNext(e0, e1);
    // A position within the inner TIFF block, not within the file. The thumbnail must be placed
    // before JpegWithExif takes `e.bytes`, as later patches would not reach the JPEG.
    const quint32 thumb = PlaceJpeg(e, e1, 240);
    const QByteArray jpeg = JpegWithExif(e.bytes, int(e.bytes.size()) + 600);
    const quint32 ifd0 = a.WriteIfd({a.Undefined(0x0001, "0300"), a.Short(0x0002, kWidth),
                                     a.Short(0x0003, kHeight), a.Undefined(0x002E, QByteArray()),
                                     a.Ascii(Make, "Panasonic"), a.Ascii(Model, "DMC-LX3"),
                                     a.Long(StripOffsets, 0), a.Long(RowsPerStrip, kHeight),
                                     a.Long(StripByteCounts, kRawBytes), a.Long(ExifIfd, 0)});
    a.SetIfd0(ifd0);
    const quint32 exif = WriteExif(a, ifd0, "2008:08:06 15:21:56", false);
    Q_UNUSED(exif);
    const quint32 jpegAt = a.Append(jpeg);
    a.SetValue(ifd0, 0x002E, jpegAt, jpeg.size());
    // Adds up three starts: the JPEG in the file, the TIFF block 12 bytes into the JPEG, and the
    // thumbnail within that block.
    b.preview1Offset = jpegAt + 12 + thumb;
    b.preview1Length = 240;
    PlaceRaw(a, ifd0);
    b.bytes = a.bytes;
    b.info = QStringLiteral("(Aug 06, 2008 03-21 PM)Panasonic DMC-LX3(64x48)");
    return b;
}

// The one file here whose IFD0 leads to nothing but a JPEG; it has no raw directory or date. The
// preview positions and the info text are left at their defaults.
Built KodakTiff()
{
    Built b = Begin("Kodak TIFF", 9, "KDC", "Kodak", "DC50");
    TiffAssembler a(false);
    const quint32 ifd0 = a.WriteIfd({a.Ascii(Make, "EASTMAN KODAK COMPANY"),
                                     a.Ascii(Model, "KODAK DC50 ZOOM DIGITAL CAMERA"), a.Long(JpegOffset, 0),
                                     a.Long(JpegLength, 2000)});
    a.SetIfd0(ifd0);
    PlaceJpeg(a, ifd0, 2000);
    b.bytes = a.bytes;
    return b;
}

Built KodakRaw(int variant)
{
    // The tables are indexed by `variant`, which must be 1 to 3; entry 0 is filler that keeps the
    // numbering from 1. Variant 2, for example, gives id 10, type DCR and model "DCS Pro 14N".
    // `oracle` holds the model name as it is expected back, without the maker's name or the
    // trailing ZOOM.
    static const char *const models[] = {"", "KODAK DC25 ZOOM", "DCS Pro 14N", "Kodak EasyShare Z980"};
    static const int ids[] = {-1, 7, 10, 8};
    static const char *const names[] = {"", "K25", "DCR", "KDC"};
    static const char *const oracle[] = {"", "DC25", "DCS Pro 14N", "EasyShare Z980"};
    // The text behind qPrintable lives until the end of this statement, which is enough because
    // Begin turns the label into a QString before it returns.
    Built b = Begin(qPrintable(QStringLiteral("Kodak RAW variant %1").arg(variant)), ids[variant], names[variant],
                    "Kodak", oracle[variant]);
    TiffAssembler a(true);
    const quint32 ifd0 = a.WriteIfd({a.Long(NewSubfileType, 1), a.Short(Compression, 1),
                                     a.Ascii(Make, variant == 2 ? "Kodak" : "EASTMAN KODAK COMPANY"),
                                     a.Ascii(Model, models[variant]), a.Long(StripOffsets, 0),
                                     a.Long(StripByteCounts, 96), a.Long(SubIfds, 0)});
    a.SetIfd0(ifd0);
    // IFD0's own strip is 96 bytes, matching its StripByteCounts, and is filled with another value
    // than the raw strip, so the two can be told apart.
    a.SetValue(ifd0, StripOffsets, a.Append(QByteArray(96, '\x33')));
    const quint32 raw = a.WriteIfd(RawTags(a));
    a.SetValue(ifd0, SubIfds, raw);
    PlaceRaw(a, raw);
    b.bytes = a.bytes;
    return b;
}

// Builds every file afresh on each call. A new builder, or a new variant of one that takes an
// argument, has to be entered here to be part of the list.
QList<Built> All()
{
    return {Nef(true), Nef(false), Nrw(),         Cr2(),         Orf(),         Sr2(),
            Srf(),     Arw(true),  Arw(false),    Pef(),         Dng(true),     Dng(false),
            Erf(),     Mef(),      Mos(),         Rw2(),         KodakTiff(),   KodakRaw(1),
            KodakRaw(2), KodakRaw(3), Mrw(),      Crw(),         X3f(),         Raf()};
}

} // namespace rawfiles
