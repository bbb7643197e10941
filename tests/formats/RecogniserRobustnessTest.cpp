#include "MemoryDevice.h"

#include <gtest/gtest.h>

#include <random>

// Every recogniser of this build over damaged copies of the real files: cut
// short, bytes overwritten, length and offset fields set to extremes. Each run
// must end (the test would hang otherwise), stay inside its buffers (the
// sanitizers watch) and leave a record with only its own fields written.
namespace {

const char *const kFiles[] = {"photo_exif.jpg", "photo_jfif_exif.jpg", "photo_plain.jpg",
                              "picture.png",    "picture_late_text.png", "picture.gif",
                              "picture.bmp",    "picture_le.tif",        "picture_be.tif"};

void CheckRecord(const Parsed &p, int typeId, const char *what)
{
    const tagNTDIR &r = p.record;
    EXPECT_LE(r.DateText.size(), tagNTDIR::MaxDateTextBytes) << what;
    EXPECT_LT(p.info.size(), 1024) << what;
    EXPECT_EQ(r.Location, 0u) << what;
    EXPECT_EQ(r.Flags, 0) << what;
    EXPECT_TRUE(r.Name.isEmpty()) << what;
    if (p.ok) {
        EXPECT_LT(r.Size, quint64(1) << 33) << what << " type " << typeId;
    }
    if (!p.ok) {
        EXPECT_EQ(p.skip, 0) << what << " type " << typeId;
    }
}

void RunAll(const QByteArray &bytes, const char *what)
{
    for (int typeId = 0; typeId < ParserTable::BuiltInTypeCount; ++typeId) {
        if (!ParserTable::HasParser(typeId))
            continue;
        MemoryDevice d;
        d.bytes = bytes;
        const Parsed p = ParseWith(typeId, d);
        CheckRecord(p, typeId, what);
    }
}

} // namespace

TEST(RecogniserRobustness, TruncatedCopies)
{
    for (const char *name : kFiles) {
        const QByteArray file = ReadFixture(QStringLiteral("media/") + name);
        ASSERT_FALSE(file.isEmpty()) << name;
        for (int i = 1; i <= 24; ++i)
            RunAll(file.left(file.size() * i / 25), name);
    }
}

TEST(RecogniserRobustness, MutatedCopies)
{
    std::mt19937 gen(20210615);
    const quint32 extremes[] = {0, 1, 0x7FFF, 0x8000, 0xFFFF, 0x7FFFFFFF, 0x80000000, 0xFFFFFFFF};
    for (const char *name : kFiles) {
        const QByteArray file = ReadFixture(QStringLiteral("media/") + name);
        ASSERT_FALSE(file.isEmpty()) << name;
        // Most structure sits in the first kilobytes; mutate there more often.
        const int hot = qMin<int>(file.size(), 2048);
        for (int round = 0; round < 150; ++round) {
            QByteArray copy = file;
            const int edits = 1 + int(gen() % 4);
            for (int e = 0; e < edits; ++e) {
                const int span = (gen() % 3 == 0) ? int(copy.size()) : hot;
                const int at = int(gen() % quint32(qMax(1, span - 4)));
                if (gen() % 2) {
                    const quint32 v = extremes[gen() % 8];
                    for (int k = 0; k < 4; ++k)
                        copy[at + k] = char(v >> (8 * (gen() % 2 ? k : 3 - k)));
                } else {
                    copy[at] = char(gen());
                }
            }
            RunAll(copy + Filler(2048, unsigned(round)), name);
        }
    }
}
