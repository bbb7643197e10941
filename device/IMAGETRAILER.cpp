/*
 * Converts the trailer between its struct form and a fixed 516-byte layout in which fields follow
 * each other without padding. Encoding and decoding share one set of offsets and helpers, and the
 * byte-order flag in the last byte governs every multi-byte number and text. Decoding checks the
 * length alone, so a caller that needs to know whose trailer it is must also ask for the signature
 * test.
 */
#include "device/IMAGETRAILER.h"

#include <cstring>

const char IMAGETRAILER::kSignature[] = "MEDIAIMAGEVANTRELPELORIXPHOTO";

namespace {

constexpr int kSignatureLength = 29;
constexpr int kUnitCountOffset = 0;
constexpr int kImageTypeOffset = 8;
constexpr int kFsClassOffset = 12;
constexpr int kDeviceNameOffset = 13;
constexpr int kCreatedTextOffset = 447;
constexpr int kSectorSizeOffset = 511;
constexpr int kByteOrderOffset = 515;

// Writes into bytes that must already exist. With width 2, 0x1234 is stored as 34 12 when little
// and as 12 34 otherwise, whatever the host's own order.
void PutUnsigned(QByteArray &out, int offset, quint64 value, int width, bool little)
{
    for (int i = 0; i < width; ++i) {
        const int shift = 8 * (little ? i : width - 1 - i);
        out[offset + i] = char((value >> shift) & 0xFF);
    }
}

quint64 GetUnsigned(const QByteArray &in, int offset, int width, bool little)
{
    quint64 value = 0;
    for (int i = 0; i < width; ++i) {
        const int shift = 8 * (little ? i : width - 1 - i);
        // The quint8 step keeps a byte of 0x80 or more from being sign-extended into the higher
        // bits.
        value |= quint64(quint8(in[offset + i])) << shift;
    }
    return value;
}

void PutUtf16(QByteArray &out, int offset, const QString &text, int units, bool little)
{
    // Longer text is cut to the field; shorter text leaves the zeros already in the buffer, which
    // end it on reading.
    const int n = qMin(int(text.size()), units);
    for (int i = 0; i < n; ++i)
        PutUnsigned(out, offset + 2 * i, text.at(i).unicode(), 2, little);
}

QString GetUtf16(const QByteArray &in, int offset, int units, bool little)
{
    QString text;
    // A text that fills its field has no terminator, so the unit count bounds the loop as well.
    for (int i = 0; i < units; ++i) {
        const auto unit = char16_t(GetUnsigned(in, offset + 2 * i, 2, little));
        if (unit == 0)
            break;
        text.append(QChar(unit));
    }
    return text;
}

} // namespace

IMAGETRAILER IMAGETRAILER::Blank()
{
    IMAGETRAILER t;
    t.Signature = QByteArray(SignatureFieldLength, '\0');
    std::memcpy(t.Signature.data(), kSignature, kSignatureLength);
    return t;
}

QByteArray IMAGETRAILER::Encode() const
{
    const bool little = IsLittleEndian();
    QByteArray out(Size, '\0');
    PutUnsigned(out, kUnitCountOffset, UnitCount, 8, little);
    PutUnsigned(out, kImageTypeOffset, ImageType, 4, little);
    out[kFsClassOffset] = char(FsClassCode);
    PutUtf16(out, kDeviceNameOffset, DeviceName, DeviceNameUnits, little);
    // An oversized signature is cut at 306 bytes so that it cannot run into the creation text at
    // 141 + 306 = 447.
    const int signatureBytes = qMin(int(Signature.size()), SignatureFieldLength);
    std::memcpy(out.data() + SignatureOffset, Signature.constData(), size_t(signatureBytes));
    PutUtf16(out, kCreatedTextOffset, CreatedText, CreatedTextUnits, little);
    PutUnsigned(out, kSectorSizeOffset, SourceSectorSize, 4, little);
    out[kByteOrderOffset] = char(ByteOrderFlag);
    return out;
}

bool IMAGETRAILER::Decode(const QByteArray &bytes, IMAGETRAILER *out, QString *error)
{
    if (bytes.size() != Size) {
        if (error)
            *error = QStringLiteral("an image trailer is %1 bytes, not %2").arg(Size).arg(bytes.size());
        return false;
    }
    IMAGETRAILER t;
    // The flag is read first because the numbers and texts below depend on it; being a single
    // byte, it has no order of its own.
    t.ByteOrderFlag = quint8(bytes[kByteOrderOffset]);
    const bool little = t.IsLittleEndian();
    t.UnitCount = GetUnsigned(bytes, kUnitCountOffset, 8, little);
    t.ImageType = quint32(GetUnsigned(bytes, kImageTypeOffset, 4, little));
    t.FsClassCode = quint8(bytes[kFsClassOffset]);
    t.DeviceName = GetUtf16(bytes, kDeviceNameOffset, DeviceNameUnits, little);
    t.Signature = bytes.mid(SignatureOffset, SignatureFieldLength);
    t.CreatedText = GetUtf16(bytes, kCreatedTextOffset, CreatedTextUnits, little);
    t.SourceSectorSize = quint32(GetUnsigned(bytes, kSectorSizeOffset, 4, little));
    *out = t;
    return true;
}

bool IMAGETRAILER::HasOurSignature() const
{
    // Only the 29 signature bytes count; what follows them is not looked at.
    return Signature.size() >= kSignatureLength
           && std::memcmp(Signature.constData(), kSignature, kSignatureLength) == 0;
}
