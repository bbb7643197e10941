// A walk's progress news is paced: the totals line, the entries text and
// the progress bar's steps go out at most every 100 ms, not once an entry,
// and the last news of the walk is exact.

#include "../FsTestSupport.h"

#include "fs/common/ProgressPacer.h"
#include "fs/exfat/CexFAT.h"
#include "fs/fat/CDosPartition.h"

#include "Fixtures.h"

#include <QElapsedTimer>
#include <QtEndian>
#include <QRegularExpression>
#include <QThread>

#include <gtest/gtest.h>

using namespace fstest;

namespace {

// What a reader sent, in the walk's own thread.
struct News
{
    int Status = 0;
    int EntryTexts = 0;
    QString LastEntries;
    ulong PacedSteps = 0;
    int PacedSends = 0;

    void Attach(FsVolumeReader &r, QObject &context)
    {
        QObject::connect(&r, &FsVolumeReader::SetStatusMsg, &context, [this] { ++Status; }, Qt::DirectConnection);
        QObject::connect(&r, qOverload<const QString &>(&FsVolumeReader::ProcessInfo), &context,
                         [this](const QString &t) {
                             // The running count ("522 Entries Found"); the
                             // sweeps' own texts (spaced out, or "0 ...") apart.
                             static const QRegularExpression count(QStringLiteral("^[1-9][0-9]* Entries Found$"));
                             if (count.match(t).hasMatch()) {
                                 ++EntryTexts;
                                 LastEntries = t;
                             }
                         },
                         Qt::DirectConnection);
        QObject::connect(&r, &FsVolumeReader::StepProgressBarBy, &context,
                         [this](ulong n) {
                             PacedSteps += n;
                             ++PacedSends;
                         },
                         Qt::DirectConnection);
    }
};

// The count at the front of an entries text.
qint64 CountOf(const QString &text)
{
    return text.section(QLatin1Char(' '), 0, 0, QString::SectionSkipEmpty).toLongLong();
}

template <typename Reader>
void ExpectPacedAndExact(const QString &image, quint32 sectorSize, bool walkSteps)
{
    ScanRun<Reader> run;
    QObject context;
    News news;
    news.Attach(run.reader, context);
    QElapsedTimer clock;
    clock.start();
    run.Run(fixturePath(image), sectorSize);
    const int allowed = 6 + int(clock.elapsed() / ProgressPacer::IntervalMs);
    const size_t entries = run.sink.Entries.size();
    ASSERT_GT(entries, 15u) << qPrintable(image);
    // Not one send an entry: the walk's first news, one an interval, its
    // last, and the few the volume's passes send themselves.
    EXPECT_LE(news.Status, allowed) << qPrintable(image) << ", " << entries << " entries";
    EXPECT_LE(news.EntryTexts, allowed) << qPrintable(image) << ", " << entries << " entries";
    // The last running count sent is the scan's own final count.
    EXPECT_EQ(CountOf(news.LastEntries), qint64(run.totals.Entries.load())) << qPrintable(news.LastEntries);
    EXPECT_EQ(CountOf(run.reader.EntriesFoundText()), qint64(run.totals.Entries.load()));
    if (walkSteps) {
        // Every folder and file the walk filed moved the bar one step.
        size_t walked = 0;
        for (const RecordingSink::Entry &e : run.sink.Entries)
            walked += !e.Record.FoundBySignature;
        EXPECT_EQ(news.PacedSteps, walked) << qPrintable(image);
        EXPECT_LE(news.PacedSends, allowed);
    }
}

TEST(WalkProgress, IsPacedAndEndsWithTheExactTotals)
{
    ExpectPacedAndExact<CDosPartition>(QStringLiteral("photo_card_fat.img"), 512, true);
    // The exFAT walk takes no steps for its files; its news is paced too.
    ExpectPacedAndExact<CexFAT>(QStringLiteral("exfat_files.img"), 512, false);
}

TEST(WalkProgress, PacerSendsTheFirstNewsThenOneAnIntervalAndCountsEveryStep)
{
    ProgressPacer pacer;
    ulong steps = 0;
    EXPECT_FALSE(pacer.Take(&steps)); // nothing yet
    EXPECT_TRUE(pacer.Note(true));    // the first news goes at once
    ASSERT_TRUE(pacer.Take(&steps));
    EXPECT_EQ(steps, 1u);
    // A thousand entries well inside the interval: no news due (one more
    // for each interval the thread was held up, on a busy machine), and no
    // step lost.
    ulong total = 0;
    int due = 0;
    QElapsedTimer clock;
    clock.start();
    for (int i = 0; i < 1000; ++i) {
        if (pacer.Note(i % 2 == 0)) {
            ++due;
            ASSERT_TRUE(pacer.Take(&steps));
            total += steps;
        }
    }
    EXPECT_LE(due, 1 + int(clock.elapsed() / ProgressPacer::IntervalMs));
    QThread::msleep(ProgressPacer::IntervalMs + 20);
    EXPECT_TRUE(pacer.Note(false));
    ASSERT_TRUE(pacer.Take(&steps));
    EXPECT_EQ(total + steps, 500u);
    EXPECT_FALSE(pacer.Take(&steps)); // sent: nothing left
    pacer.Reset();
    EXPECT_TRUE(pacer.Note(false)); // a new scan's first news goes at once
}

} // namespace

// The exFAT free-cluster sweep names the volume's cluster count as its end,
// in its texts and on its bar, though it reads the heap's last two clusters
// too.
TEST(WalkProgress, TheExFatFreeSweepCountsToTheClusterCount)
{
    const QByteArray boot = fixtureBytes(QStringLiteral("exfat_files.img")).left(512);
    ASSERT_EQ(boot.size(), 512);
    const quint32 clusterCount = qFromLittleEndian<quint32>(boot.constData() + 92);
    ASSERT_GT(clusterCount, 4u);
    ScanRun<CexFAT> run;
    QObject context;
    QStringList texts;
    QList<ulong> maxima, values;
    QObject::connect(&run.reader, qOverload<const QString &, const QString &, const QString &>(&FsVolumeReader::ProcessInfo),
                     &context, [&](const QString &t, const QString &, const QString &) { texts << t; },
                     Qt::DirectConnection);
    QObject::connect(&run.reader, &FsVolumeReader::SetMaxProgressValue, &context, [&](ulong v) {
                         maxima << v;
                         values.clear(); // the values of the last range only
                     },
                     Qt::DirectConnection);
    QObject::connect(&run.reader, &FsVolumeReader::SetProgressValue, &context, [&](ulong v) { values << v; },
                     Qt::DirectConnection);
    run.Run(fixturePath(QStringLiteral("exfat_files.img")), 512);
    ASSERT_FALSE(texts.isEmpty());
    static const QRegularExpression reading(QStringLiteral("^Reading Cluster [0-9]+ of ([0-9]+)$"));
    for (const QString &t : texts) {
        const QRegularExpressionMatch m = reading.match(t);
        ASSERT_TRUE(m.hasMatch()) << qPrintable(t);
        EXPECT_EQ(m.captured(1).toULongLong(), clusterCount) << qPrintable(t);
    }
    ASSERT_FALSE(maxima.isEmpty());
    EXPECT_EQ(maxima.last(), ulong(clusterCount - 4));
    for (ulong v : values)
        EXPECT_LE(v, maxima.last());
}
