/*
 * Builds ASF files object by object and checks which of the two recognisers, kWma or kWmv, takes
 * them, with what size, title and skip value. Asf puts the header together from a file properties
 * object and the objects a test passes in, then adds a data object and, if asked, an index. The
 * offsets that tests patch depend on this layout: the file properties start at byte 30 and the
 * first passed object at byte 134. Fixtures and a real sample cover files that were not built
 * here.
 */
#include "MemoryDevice.h"
#include "MovieBytes.h"

#include <gtest/gtest.h>

using namespace MovieBytes;
using TestBytes::U16;
using TestBytes::U32;

namespace {

constexpr int kWma = 31, kWmv = 33;

// The ids are in the byte order they have in the file. The explicit length of 16 is needed because
// several hold zero bytes, at which a plain C string would end.
const QByteArray kHeaderId("\x30\x26\xB2\x75\x8E\x66\xCF\x11\xA6\xD9\x00\xAA\x00\x62\xCE\x6C", 16);
const QByteArray kDataId("\x36\x26\xB2\x75\x8E\x66\xCF\x11\xA6\xD9\x00\xAA\x00\x62\xCE\x6C", 16);
const QByteArray kFilePropertiesId("\xA1\xDC\xAB\x8C\x47\xA9\xCF\x11\x8E\xE4\x00\xC0\x0C\x20\x53\x65", 16);
const QByteArray kCodecListId("\x40\x52\xD1\x86\x1D\x31\xD0\x11\xA3\xA4\x00\xA0\xC9\x03\x48\xF6", 16);
const QByteArray kContentId("\x33\x26\xB2\x75\x8E\x66\xCF\x11\xA6\xD9\x00\xAA\x00\x62\xCE\x6C", 16);
const QByteArray kStreamId("\x91\x07\xDC\xB7\xB7\xA9\xCF\x11\x8E\xE6\x00\xC0\x0C\x20\x53\x65", 16);
const QByteArray kVideoId("\xC0\xEF\x19\xBC\x4D\x5B\xCF\x11\xA8\xFD\x00\x80\x5F\x5C\x44\x2B", 16);
const QByteArray kAudioId("\x40\x9E\x69\xF8\x4D\x5B\xCF\x11\xA8\xFD\x00\x80\x5F\x5C\x44\x2B", 16);
const QByteArray kIndexId("\x90\x08\x00\x33\xB1\xE5\xCF\x11\x89\xF4\x00\xA0\xC9\x03\x49\xCB", 16);

QByteArray Le64(quint64 v)
{
    return U32(quint32(v), false) + U32(quint32(v >> 32), false);
}

QByteArray FileProperties(quint64 declared)
{
    // The 24 bytes of id and size plus 16 + 8 + 56 bytes of data make an object of 104 bytes. The
    // declared size lies behind the first 16 data bytes.
    return AsfObject(kFilePropertiesId, QByteArray(16, '\x01') + Le64(declared) + QByteArray(56, '\0'));
}

QByteArray Stream(const QByteArray &kind)
{
    return AsfObject(kStreamId, kind + QByteArray(16, '\0') + QByteArray(30, '\0'));
}

// A codec list of entries of the given types (1 video, 2 audio, 0xFFFF unknown).
QByteArray CodecList(const QList<quint16> &types)
{
    QByteArray data = QByteArray(16, '\0') + U32(quint32(types.size()), false);
    // The name's length counts UTF-16 units, 2 for the 4 bytes of "WM", while the length before
    // "ab" counts bytes. The zero between them is an empty description, so an entry takes 14
    // bytes.
    for (quint16 t : types)
        data += U16(t, false) + U16(2, false) + QByteArray("W\0M\0", 4) + U16(0, false) + U16(2, false) + "ab";
    return AsfObject(kCodecListId, data);
}

// A content description of a title and an author (UTF-16LE with their zeros).
QByteArray Content(const QString &title, const QString &author)
{
    const auto utf16 = [](const QString &s) {
        // An empty text takes no bytes at all, not even its closing zero, so its length field is
        // 0; "x" takes 4 bytes.
        if (s.isEmpty())
            return QByteArray();
        return QByteArray(reinterpret_cast<const char *>(s.utf16()), int(s.size() * 2)) + QByteArray(2, '\0');
    };
    const QByteArray t = utf16(title), a = utf16(author);
    // Five 16-bit lengths come before the texts. The 6 zero bytes are the last three, so just the
    // title and the author have text.
    return AsfObject(kContentId, U16(quint16(t.size()), false) + U16(quint16(a.size()), false) + QByteArray(6, '\0')
                                     + t + a);
}

// A whole file: header objects, a data object of `dataBytes`, an index.
QByteArray Asf(const QByteArray &objects, int dataBytes = 2000, bool index = true, qint64 declared = -1)
{
    const QByteArray data = AsfObject(kDataId, QByteArray(dataBytes, '\x5A'));
    const QByteArray tail = index ? AsfObject(kIndexId, QByteArray(40, '\0')) : QByteArray();
    // Built only to be measured: the declared size takes 8 bytes whatever its value, so the
    // header's length is known before the total that goes into it.
    const QByteArray probe = FileProperties(0) + objects;
    const quint64 headerSize = quint64(30 + probe.size());
    const quint64 total = headerSize + quint64(data.size() + tail.size());
    // The count is an upper bound, as an object takes at least 24 bytes: one 86-byte stream object
    // gives 1 + 3 = 4, though two objects follow.
    const QByteArray header = kHeaderId + Le64(headerSize) + U32(quint32(1 + objects.size() / 24), false)
        + QByteArray("\x01\x02", 2) + FileProperties(declared < 0 ? total : quint64(declared)) + objects;
    return header + data + tail;
}

QList<int> TakenBy(const QByteArray &file)
{
    return MovieBytes::TakenBy(file, {kWma, kWmv});
}

} // namespace

TEST(AsfRecogniser, FilesWrittenByFfmpegGoToTheirTypeWithTheirTitle)
{
    const struct { const char *name; int id; const char *title; } files[] = {
        {"movies/video.wmv", kWmv, "Fixture Clip"},
        {"movies/video_only.wmv", kWmv, ""},
        {"movies/tune.wma", kWma, "Fixture Tune"},
    };
    for (const auto &f : files) {
        const QByteArray file = ReadFixture(QLatin1String(f.name));
        ASSERT_FALSE(file.isEmpty()) << f.name;
        const Parsed p = ParseAt(f.id, file, 3);
        ASSERT_TRUE(p.ok) << f.name;
        EXPECT_EQ(p.record.Size, quint64(file.size())) << f.name;
        EXPECT_EQ(p.info, QLatin1String(f.title)) << f.name;
        EXPECT_EQ(p.skip, 1) << f.name;
        // The other type must refuse the same file, or one file would be found twice.
        EXPECT_FALSE(ParseAt(f.id == kWma ? kWmv : kWma, file).ok) << f.name;
    }
}

// The streams and the codecs' kinds tell audio from video; where neither is
// known, the number of codecs does (one: audio), and without a codec list
// both types take the file.
TEST(AsfRecogniser, AudioAndVideoAreToldApart)
{
    const struct { const char *what; QByteArray objects; QList<int> ids; } cases[] = {
        {"video and audio streams", Stream(kVideoId) + Stream(kAudioId), {kWmv}},
        {"audio stream", Stream(kAudioId), {kWma}},
        {"video stream alone", Stream(kVideoId) + CodecList({1}), {kWmv}},
        {"two codecs of unknown kind", CodecList({0xFFFF, 0xFFFF}), {kWmv}},
        {"one codec of unknown kind", CodecList({0xFFFF}), {kWma}},
        {"audio codec", CodecList({2}), {kWma}},
        {"no codec list, no streams", QByteArray(), {kWma, kWmv}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(TakenBy(Asf(c.objects)), c.ids) << c.what;
}

TEST(AsfRecogniser, SizeIsTheLargerOfTheDeclaredOneAndHeaderWithData)
{
    // The header takes 30 + 104 + 86 = 220 bytes and the data object 2024, so the file is 2244
    // bytes long and the declared 100 loses.
    const QByteArray file = Asf(Stream(kAudioId), 2000, false, 100);
    const Parsed p = ParseAt(kWma, file);
    ASSERT_TRUE(p.ok);
    EXPECT_EQ(p.record.Size, quint64(file.size()));
    EXPECT_EQ(p.skip, 0);
    // The declared size reaches into the bytes behind the objects.
    MemoryDevice d;
    // The objects end at 2244 and the filler carries the device on to 10436, so the declared 9000
    // still lies inside it.
    d.bytes = Asf(Stream(kAudioId), 2000, false, 9000) + Filler(8192, 3);
    const Parsed q = ParseWith(kWma, d);
    ASSERT_TRUE(q.ok);
    EXPECT_EQ(q.record.Size, 9000u);
    EXPECT_EQ(q.skip, 0);
    // Without file properties the file is refused.
    QByteArray none = Asf(Stream(kAudioId));
    // Only the id of the file properties changes. Their size stays valid, so the objects behind
    // them can still be reached.
    none.replace(30, 16, QByteArray(16, '\x07'));
    EXPECT_TRUE(TakenBy(none).isEmpty());
}

TEST(AsfRecogniser, TitleOrAuthorNamesTheFile)
{
    const Parsed p = ParseAt(kWma, Asf(Stream(kAudioId) + Content(QString(200, QLatin1Char('t')), "Someone")));
    ASSERT_TRUE(p.ok);
    // The title wins over the author and is cut at 64 characters; the author is used only when the
    // title is empty, as the next check shows.
    EXPECT_EQ(p.info, QString(64, QLatin1Char('t')));
    EXPECT_EQ(ParseAt(kWma, Asf(Stream(kAudioId) + Content(QString(), "Cam"))).info, QStringLiteral("Cam"));
    EXPECT_EQ(ParseAt(kWma, Asf(Stream(kAudioId) + Content(QString(), QString()))).info, QString());
}

TEST(AsfRecogniser, BrokenObjectSizesStayInsideTheHeader)
{
    // 0 would never advance a walk, 23 is one less than an object's own id and size, and the last
    // wraps when added to an offset: 134 plus it gives 118 in 64 bits.
    for (quint64 size : {quint64(0), quint64(23), quint64(0xFFFFFFFFFFFFFFF0ull)}) {
        QByteArray file = Asf(Stream(kVideoId) + CodecList({1, 2}) + Content("x", "y"));
        file.replace(30 + 104 + 16, 8, Le64(size)); // the first stream object's size
        const Parsed p = ParseAt(kWmv, file);
        EXPECT_TRUE(p.ok) << size; // the file properties come first
        EXPECT_LE(p.record.Size, quint64(file.size())) << size;
    }
    QByteArray huge = Asf(Stream(kAudioId));
    // Offset 16 is the size field of the header object itself, right behind its id.
    huge.replace(16, 8, Le64(0xFFFFFFFFFFFFFFF0ull));
    EXPECT_FALSE(ParseAt(kWma, huge).ok); // nothing where its data would lie
}

TEST(AsfRecogniser, SampleFileIsBounded)
{
    const QByteArray file = MovieSample("ASF.wmv");
    if (file.isEmpty())
        GTEST_SKIP() << "no sample files";
    const Parsed p = ParseAt(kWmv, file);
    ASSERT_TRUE(p.ok);
    EXPECT_EQ(p.record.Size, quint64(file.size()) + 2048); // its declared size reaches past the device
    EXPECT_FALSE(ParseAt(kWma, file).ok);
}
