// The NTFS scan's progress news is paced: the totals, the entries text and
// the progress steps of the files it files go out at most every 100 ms, not
// once a file, and the last news of each pass is exact.

#include "NtfsTestSupport.h"

#include "fs/common/ProgressPacer.h"
#include "fs/ntfs/NtfsPublisher.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QRegularExpression>
#include <QThread>

using namespace ntfstest;

namespace {

// The running count ("522 Entries Found"); the sweeps' own texts apart.
bool IsEntriesText(const QString &text)
{
    static const QRegularExpression count(QStringLiteral("^[1-9][0-9]* Entries Found$"));
    return count.match(text).hasMatch();
}

qint64 CountOf(const QString &text)
{
    return text.section(QLatin1Char(' '), 0, 0, QString::SectionSkipEmpty).toLongLong();
}

// What a publisher sent.
class Recorder : public NtfsEvents
{
public:
    void MaxProgress(ulong) override {}
    void Progress(ulong) override {}
    void Stage(const QString &text) override
    {
        if (IsEntriesText(text)) {
            ++entryTexts;
            last = text;
        }
    }
    void Stage(const QString &, const QString &, const QString &) override {}
    void StatusChanged() override { ++status; }
    void Step() override { ++singleSteps; }
    void Steps(ulong n) override
    {
        steps += n;
        ++stepSends;
    }

    int status = 0;
    int entryTexts = 0;
    QString last;
    int singleSteps = 0;
    ulong steps = 0;
    int stepSends = 0;
};

TEST(NtfsProgress, PublisherSendsFirstNewsThenOneAnIntervalAndEveryStepByTheFlush)
{
    RecordingSink sink;
    NtfsScanEnvironment env;
    env.Sink = &sink;
    std::atomic<quint32> entries{0}, folders{0}, files{0};
    std::atomic<quint64> bytes{0};
    Recorder events;
    NtfsPublisher publisher(env, NtfsCounters{&entries, &folders, &files, &bytes}, events);
    QElapsedTimer clock;
    clock.start();
    // A thousand files, every other one a progress step.
    for (int i = 0; i < 1000; ++i) {
        tagNTDIR r;
        r.Id = 100 + i;
        r.ParentId = 5;
        r.Flags = EntryFlags::File;
        publisher.AddFile(r, QStringLiteral("F%1.JPG").arg(i), NtfsEntrySink::KindDirectory, i % 2 == 0);
    }
    const int allowed = 2 + int(clock.elapsed() / ProgressPacer::IntervalMs);
    EXPECT_GE(events.status, 1); // the first file's news went at once
    EXPECT_LE(events.status, allowed);
    EXPECT_LE(events.entryTexts, allowed);
    EXPECT_EQ(events.singleSteps, 0);
    publisher.FlushProgress();
    EXPECT_EQ(events.steps, 500u);
    EXPECT_EQ(CountOf(events.last), 1001); // the root and the files
    EXPECT_EQ(sink.entries.size(), 1000);
    // Sent: a second flush sends nothing.
    const int status = events.status;
    publisher.FlushProgress();
    EXPECT_EQ(events.status, status);

    // After an interval the next file's news goes at once again.
    QThread::msleep(ProgressPacer::IntervalMs + 20);
    tagNTDIR r;
    r.Id = 5000;
    r.ParentId = 5;
    r.Flags = EntryFlags::File;
    publisher.AddFile(r, QStringLiteral("LAST.JPG"), NtfsEntrySink::KindDirectory, true);
    EXPECT_EQ(events.status, status + 1);
    EXPECT_EQ(events.steps, 501u);
    EXPECT_EQ(CountOf(events.last), 1002);
}

TEST(NtfsProgress, ScanNewsIsPacedAndEndsWithTheExactTotals)
{
    NTFS_REQUIRE_FUSE_IMAGES();
    const QString path = fixturePath(QStringLiteral("ntfs_fuse.img"));
    ScanRun run;
    QObject context;
    int status = 0;
    int entryTexts = 0;
    QString last;
    ulong steps = 0;
    int stepSends = 0;
    const auto direct = Qt::DirectConnection;
    QObject::connect(run.reader.get(), &NTFileSys::SetStatusMsg, &context, [&] { ++status; }, direct);
    QObject::connect(run.reader.get(), qOverload<QString>(&NTFileSys::ProcessInfo), &context,
                     [&](const QString &t) {
                         if (IsEntriesText(t)) {
                             ++entryTexts;
                             last = t;
                         }
                     },
                     direct);
    QObject::connect(run.reader.get(), &NTFileSys::StepProgressBarBy, &context,
                     [&](ulong n) {
                         steps += n;
                         ++stepSends;
                     },
                     direct);
    QElapsedTimer clock;
    clock.start();
    run.Run(path, quint64(QFileInfo(path).size()) / 512, 512);
    // The first news of each pass, one an interval, and each pass's last.
    const int allowed = 8 + int(clock.elapsed() / ProgressPacer::IntervalMs);
    ASSERT_FALSE(run.reader->RawMode());
    ASSERT_GT(run.sink.entries.size(), 15);
    EXPECT_LE(status, allowed) << run.sink.entries.size() << " entries";
    EXPECT_LE(entryTexts, allowed);
    EXPECT_LE(stepSends, allowed);
    EXPECT_GT(steps, 0u);
    EXPECT_LE(steps, ulong(run.sink.entries.size()));
    // The last running count sent is the scan's own final count.
    EXPECT_EQ(CountOf(last), qint64(run.reader->Counters().Entries->load())) << qPrintable(last);
    EXPECT_EQ(CountOf(last), qint64(run.sink.entries.size()) + 1); // and the root
}

} // namespace
