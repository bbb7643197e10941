#include "recover/SavedFileCheck.h"

#include <QByteArray>
#include <QFile>

#include <gtest/gtest.h>

#include "PhotoTestPaths.h"

namespace {

QByteArray Pattern(int size, int seed)
{
    QByteArray b(size, '\0');
    for (int i = 0; i < size; ++i)
        b[i] = char(((i * 31 + seed) & 0xff) | 1);
    return b;
}

} // namespace

// What follows a JPEG's end marker: zeros alone, or a sector of zeros before
// anything else, is a recorded size that runs past the photo (into the slack
// of its last cluster, or on into whatever a deleted file's guessed run
// holds); bytes right after the marker are the file's own (a motion photo's
// movie, whose box starts with zero bytes, a maker trailer).
TEST(SavedFileCheck, TellsARecordedSizeRunningPastTheEndMarkerIntoZeros)
{
    QFile photo(QStringLiteral(PHOTO_FIXTURE_DIR "/media/photo_exif.jpg"));
    ASSERT_TRUE(photo.open(QIODevice::ReadOnly));
    const QByteArray jpeg = photo.readAll();
    ASSERT_TRUE(jpeg.endsWith(QByteArrayLiteral("\xFF\xD9")));
    const QByteArray movie = QByteArrayLiteral("\x00\x00\x00\x18" "ftypmp42") + Pattern(3000, 1);
    const struct
    {
        const char *what;
        QByteArray data;
        quint64 tail;
    } cases[] = {
        {"whole", jpeg, 0},
        {"4 zeros", jpeg + QByteArray(4, '\0'), 4},
        {"a sector of zeros, then other data", jpeg + QByteArray(600, '\0') + Pattern(5000, 2), 5600},
        {"a few zeros, then other data", jpeg + QByteArray(100, '\0') + Pattern(5000, 3), 0},
        {"a motion photo's movie", jpeg + movie, 0},
        {"a maker trailer", jpeg + Pattern(2000, 4), 0},
        {"cut before its end", jpeg.left(jpeg.size() - 10), 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        SavedFileCheck check(QStringLiteral("IMG_0001.JPG"), quint64(c.data.size()));
        // In chunks, as a save hands them over.
        for (qsizetype at = 0; at < c.data.size(); at += 4096)
            check.Add(c.data.constData() + at, qMin<qsizetype>(4096, c.data.size() - at));
        EXPECT_EQ(check.ZeroTail(), c.tail);
        EXPECT_FALSE(check.ZeroStart());
    }
    // Not a JPEG by name: not looked at.
    const QByteArray padded = jpeg + QByteArray(4, '\0');
    SavedFileCheck other(QStringLiteral("notes.txt"), quint64(padded.size()));
    other.Add(padded.constData(), padded.size());
    EXPECT_EQ(other.ZeroTail(), 0u);
}
