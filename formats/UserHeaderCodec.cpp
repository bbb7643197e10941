/*
 * Converts between a USERHEADER and its fixed-layout record. Encode starts from a zeroed buffer
 * and writes fields at fixed positions, so gaps, link words and text terminators are zero without
 * being written. Decode checks the size and the signature's bounds before it builds a value.
 * Encode makes no such checks: it writes a record with signature length 0, which Decode then
 * refuses.
 */
#include "formats/UserHeaderCodec.h"

namespace {

// These positions are the stored format, each a literal: moving one means moving those behind it.
// The last, 320, plus its one byte gives RecordBytes, 321.
constexpr int NameField = 8;
constexpr int NameFieldBytes = 260;
constexpr int NameLengthField = 268;
constexpr int TypeNameField = 272;
constexpr int TypeNameFieldBytes = 16;
constexpr int TypeNameLengthField = 288;
constexpr int SignatureOffsetField = 292;
constexpr int SignatureLengthField = 296;
constexpr int SignatureField = 297;
constexpr int EnabledField = 312;
constexpr int FixedByteField = 313;
constexpr int TypeIdField = 314;
constexpr int MaxSizeField = 315;
constexpr int ExactSizeField = 319;
constexpr int GroupField = 320;

void PutU16(QByteArray &b, int at, quint16 v)
{
    // High byte first: 259 (0x0103) is stored as 01 03.
    b[at] = char(v >> 8);
    b[at + 1] = char(v & 0xFF);
}

void PutU32(QByteArray &b, int at, quint32 v)
{
    for (int i = 0; i < 4; ++i)
        b[at + i] = char((v >> (24 - 8 * i)) & 0xFF);
}

// Takes unsigned bytes, since a signed byte of 0x80 or more would spread its sign over the higher
// bits when widened.
quint32 GetU32(const unsigned char *p, int at)
{
    return (quint32(p[at]) << 24) | (quint32(p[at + 1]) << 16) | (quint32(p[at + 2]) << 8)
        | quint32(p[at + 3]);
}

// Writes text into a field of fieldBytes bytes, always leaving a zero byte;
// returns the number of characters written.
int PutText(QByteArray &b, int at, int fieldBytes, const QString &text)
{
    // Holding back one byte keeps the buffer's zero as terminator: 300 characters in a 260-byte
    // field become 259.
    const QByteArray latin = text.toLatin1().left(fieldBytes - 1);
    // An embedded zero ends the text here, so the returned length matches what GetText will read
    // back.
    const int zero = latin.indexOf('\0');
    const QByteArray kept = zero >= 0 ? latin.left(zero) : latin;
    for (int i = 0; i < kept.size(); ++i)
        b[at + i] = kept[i];
    return int(kept.size());
}

// Text of a field up to its zero byte, never more than fieldBytes - 1 bytes.
QString GetText(const unsigned char *p, int at, int fieldBytes)
{
    int n = 0;
    while (n < fieldBytes - 1 && p[at + n] != 0)
        ++n;
    return QString::fromLatin1(reinterpret_cast<const char *>(p + at), n);
}

bool Fail(QString *error, const QString &why)
{
    if (error)
        *error = why;
    return false;
}

} // namespace

QByteArray UserHeaderCodec::Encode(const USERHEADER &h)
{
    QByteArray b(RecordBytes, '\0');
    const int nameChars = PutText(b, NameField, NameFieldBytes, h.Name);
    // The stored lengths are for other readers of the record; Decode goes by the zero byte and
    // does not read them.
    PutU16(b, NameLengthField, quint16(nameChars));
    const int typeChars = PutText(b, TypeNameField, TypeNameFieldBytes, h.TypeName);
    PutU16(b, TypeNameLengthField, quint16(typeChars));
    PutU32(b, SignatureOffsetField, h.SignatureOffset);
    // A larger length would read past the Signature array and write over the enabled byte at 297 +
    // 15 = 312.
    const int sigLen = qMin<int>(h.SignatureLength, USERHEADER::SignatureMaxBytes);
    b[SignatureLengthField] = char(sigLen);
    for (int i = 0; i < sigLen; ++i)
        b[SignatureField + i] = char(h.Signature[size_t(i)]);
    b[EnabledField] = char(h.Enabled);
    b[FixedByteField] = char(h.FixedByte);
    b[TypeIdField] = char(h.TypeId);
    PutU32(b, MaxSizeField, h.MaxSizeKb);
    b[ExactSizeField] = char(h.ExactSize);
    b[GroupField] = char(quint8(h.Group));
    return b;
}

bool UserHeaderCodec::Decode(const char *data, qint64 size, USERHEADER *out, QString *error)
{
    if (!data || size < RecordBytes)
        return Fail(error, QStringLiteral("short header record: %1 of %2 bytes")
                               .arg(data ? size : 0)
                               .arg(RecordBytes));
    const auto *p = reinterpret_cast<const unsigned char *>(data);
    const quint32 offset = GetU32(p, SignatureOffsetField);
    const quint8 length = p[SignatureLengthField];
    if (length == 0 || length > USERHEADER::SignatureMaxBytes)
        return Fail(error, QStringLiteral("signature length %1 is not 1 to 15").arg(length));
    // The length check above must come first, as it keeps this difference positive. Comparing with
    // the difference also avoids a 32-bit overflow of offset + length. With 4 signature bytes the
    // largest offset accepted is 508.
    if (offset > quint32(USERHEADER::UnitBytes - length))
        return Fail(error, QStringLiteral("signature at %1 with %2 bytes passes the 512-byte unit")
                               .arg(offset)
                               .arg(length));

    // Filled locally, so a refused record leaves *out untouched.
    USERHEADER h;
    h.Name = GetText(p, NameField, NameFieldBytes);
    h.TypeName = GetText(p, TypeNameField, TypeNameFieldBytes);
    h.SignatureOffset = offset;
    h.SignatureLength = length;
    // Bytes behind the signature are zeroed because operator== compares the whole array.
    for (int i = 0; i < USERHEADER::SignatureMaxBytes; ++i)
        h.Signature[size_t(i)] = i < length ? p[SignatureField + i] : 0;
    h.Enabled = p[EnabledField];
    h.FixedByte = p[FixedByteField];
    h.TypeId = p[TypeIdField];
    h.MaxSizeKb = GetU32(p, MaxSizeField);
    h.ExactSize = p[ExactSizeField];
    // A value without an enumerator is kept as it is, so Encode writes the same byte back.
    h.Group = HeaderGroup(p[GroupField]);
    *out = h;
    return true;
}
