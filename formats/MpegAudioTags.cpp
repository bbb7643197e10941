#include "formats/MpegAudioTags.h"

#include "formats/FileBytes.h"
#include "formats/ParserHelpers.h"
#include "device/ByteCursor.h"

#include <cstring>

namespace {

// No stream carries more tags than this at its end.
constexpr int kMaxTags = 16;
// An APE tag whose header does not say its length counts this many bytes,
// and its title key is looked for in them.
constexpr qint64 kApeTagBytes = 486;
constexpr qint64 kApeTitleValue = 6;    // the key, its terminating zero
constexpr qint64 kApeTitleWindow = 134; // bytes from a key that must be there
constexpr qint64 kMaxTitle = 128;
constexpr qint64 kId3v1Bytes = 128;
constexpr quint32 kMaxApeTag = quint32(16) << 20;

// The length an APE tag's 32-byte header gives (header included), or 0 when
// the bytes at the tag's start are no APE header.
quint64 ApeHeaderLength(const ByteCursor &c)
{
    if (!c.Matches(0, "APETAGEX", 8))
        return 0;
    const quint32 version = c.U32Or(8, false);
    const quint32 size = c.U32Or(12, false);
    const quint32 flags = c.U32Or(20, false);
    const bool isHeader = (flags & (1u << 29)) != 0;
    if ((version != 1000 && version != 2000) || !isHeader || size < 32 || size > kMaxApeTag)
        return 0;
    return quint64(size) + 32;
}

// The title of an APE tag: the text after the first "title" key, up to its
// first zero byte, at most 128 bytes and no longer than the item's value.
bool ApeTitle(const ByteCursor &c, QByteArray &title)
{
    static const char *const keys[] = {"title", "TITLE", "Title"};
    for (qint64 at = 6; at < kApeTagBytes && c.Has(at, 5); ++at) {
        for (const char *key : keys) {
            if (!c.Matches(at, key, 5))
                continue;
            if (!c.Has(at, kApeTitleWindow))
                return false;
            qint64 length = kMaxTitle;
            quint32 valueSize = 0;
            if (c.U32(at - 8, false, valueSize) && valueSize < quint32(length))
                length = qint64(valueSize);
            title = ParserHelpers::TextUpToZero(c.Copy(at + kApeTitleValue, length));
            return true;
        }
    }
    return false;
}

} // namespace

bool MpegAudioTags::StartsAt(FileBytes &bytes, quint64 pos)
{
    return bytes.Matches(pos, "APETAG", 6) || bytes.Matches(pos, "TAG", 3);
}

MpegAudioTags::Result MpegAudioTags::Walk(FileBytes &bytes, quint64 pos)
{
    Result r;
    for (int n = 0; n < kMaxTags; ++n) {
        const QByteArray window = bytes.UpTo(pos, quint64(kApeTagBytes + kApeTitleWindow));
        const ByteCursor c(window);
        quint64 length = 0;
        if (c.Matches(0, "APETAG", 6)) {
            QByteArray title;
            if (ApeTitle(c, title)) {
                r.title = title;
                r.hasTitle = true;
            }
            length = ApeHeaderLength(c);
            if (length == 0)
                length = kApeTagBytes;
        } else if (c.Matches(0, "TAG", 3)) {
            if (c.Has(0, kId3v1Bytes)) {
                r.title = ParserHelpers::TextUpToZero(c.Copy(3, kId3v1Bytes - 3));
                r.hasTitle = true;
            }
            length = kId3v1Bytes;
        } else {
            break;
        }
        r.bytes += length;
        pos += length;
    }
    return r;
}
