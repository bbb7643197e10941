// The crafted-content bench: a raw scan must take time in proportion to its
// range whatever the bytes are, and so must the signature sweeps of the FAT,
// exFAT and NTFS readers over a volume they cannot read as a file system.
// For every recogniser of the formats table it builds images with a
// signature at every sector (its crafted cases from bench/crafted/, and
// images made from its signatures in the shipped header file), plus one with
// every built-in signature in rotation, scans each at 2 MiB and 4 MiB as the
// raw scan thread would and as the FAT and NTFS readers sweep a volume
// without a usable boot sector, and prints per image and scan
//   NAME [SCAN]: 2 MiB in T2 s, 4 MiB in T4 s, ratio R
// The times are the scanning thread's processor time (user and system), so
// other work on a busy machine does not make them; on an idle machine they
// are the wall-clock times.
// ending with
//   crafted: N images, worst ratio R, slowest 4 MiB scan T s: ok | FAILED
// (FAILED, and exit code 1, when a ratio passes 2.5 or a 4 MiB scan 10 s).
//   crafted_bench [--only TEXT] [--scan raw|fat|ntfs] [--keep DIR] [--limit SECONDS]
// --only runs the images whose name holds TEXT; --scan runs one of the three
// scans (all three by default); --keep leaves the images in DIR; --limit
// stops a scan after SECONDS (its time is then printed as ">").

#include "crafted/CraftedCase.h"

#include "fs/common/FsEntrySink.h"
#include "fs/fat/CDosPartition.h"
#include "fs/ntfs/NTFileSys.h"
#include "scan/ScanSession.h"
#include "platform/linux/LinuxPlatform.h"
#include "widgets/AppServices.h"
#include "device/ReadDeviceSectors.h"
#include "platform/SectorSource.h"
#include "formats/ParserTable.h"
#include "results/model/ResultModel.h"
#include "scan/HeaderFile.h"
#include "scan/RawFileSys.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <time.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <functional>
#include <mutex>
#include <random>
#include <thread>

std::vector<CraftedCase> &CraftedCases()
{
    static std::vector<CraftedCase> cases;
    return cases;
}

namespace {

// The session every scan of this benchmark runs in.
ScanSession &BenchSession()
{
    static ScanSession session;
    return session;
}

constexpr quint64 kMiB = 1 << 20;
constexpr double kMaxRatio = 2.5;
constexpr double kMaxSeconds = 10.0;

// Images made from a header record alone: its signature at its offset in
// every sector, and behind it zeros, 0xFF bytes, the signature over and over,
// or noise.
void AddSignatureCases(std::vector<CraftedCase> &cases)
{
    QList<USERHEADER> rows;
    {
        QMutexLocker lock(&BenchSession().Store().ModelMutex);
        for (const auto &h : std::as_const(BenchSession().Store().CheckedHeaderList))
            if (h && ParserTable::HasParser(h->TypeId))
                rows.append(*h);
    }
    QSet<QByteArray> seen;
    for (const USERHEADER &h : rows) {
        const QByteArray sig = h.SignatureBytes();
        const int at = int(h.SignatureOffset);
        if (sig.isEmpty() || at + sig.size() > 512 || seen.contains(sig + QByteArray::number(at)))
            continue;
        seen.insert(sig + QByteArray::number(at));
        const QByteArray label = h.TypeName.toLatin1() + " signature " + sig.toHex();
        const struct { const char *what; int kind; } fills[] = {
            {" + zeros", 0}, {" + 0xFF", 1}, {" repeated", 2}, {" + noise", 3}};
        for (const auto &fill : fills) {
            cases.push_back(CraftedCase{(label + fill.what).toStdString(), h.TypeId, [sig, at, kind = fill.kind](quint64 index, quint64) {
                QByteArray s(512, kind == 1 ? char(0xFF) : '\0');
                if (kind == 2)
                    for (int p = 0; p + sig.size() <= 512; p += sig.size())
                        s.replace(p, sig.size(), sig);
                if (kind == 3) {
                    std::mt19937 gen{unsigned(index)};
                    for (char &c : s)
                        c = char(gen());
                }
                s.replace(at, sig.size(), sig);
                return s;
            }});
        }
    }
}

// Every built-in signature in turn, one per sector, nothing valid behind it.
CraftedCase RotationCase()
{
    QList<USERHEADER> rows;
    {
        QMutexLocker lock(&BenchSession().Store().ModelMutex);
        for (const auto &h : std::as_const(BenchSession().Store().CheckedHeaderList))
            if (h && h->TypeId < ParserTable::BuiltInTypeCount && h->SignatureLength > 0)
                rows.append(*h);
    }
    return CraftedCase{"every built-in signature in rotation", -1, [rows](quint64 index, quint64) {
        QByteArray s(512, '\0');
        if (rows.isEmpty())
            return s;
        const USERHEADER &h = rows.at(qsizetype(index % quint64(rows.size())));
        const QByteArray sig = h.SignatureBytes();
        if (h.SignatureOffset + quint32(sig.size()) <= 512)
            s.replace(int(h.SignatureOffset), sig.size(), sig);
        return s;
    }};
}

bool WriteImage(const QString &path, const CraftedCase &c, quint64 bytes)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    const quint64 count = bytes / 512;
    QByteArray chunk;
    for (quint64 i = 0; i < count; ++i) {
        chunk += c.sector(i, count).leftJustified(512, '\0', true);
        if (chunk.size() >= int(kMiB) || i + 1 == count) {
            if (f.write(chunk) != chunk.size())
                return false;
            chunk.clear();
        }
    }
    return true;
}

double g_limit = 0; // seconds a scan may take; 0: no limit

// Processor time of the calling thread.
double ThreadSeconds()
{
    timespec ts {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
}

// Sets the stop flag once `seconds` pass, unless stopped first.
class Watchdog
{
public:
    explicit Watchdog(double seconds)
    {
        if (seconds <= 0)
            return;
        m_thread = std::thread([this, seconds] {
            std::unique_lock<std::mutex> lock(m_mutex);
            if (!m_done.wait_for(lock, std::chrono::duration<double>(seconds), [this] { return m_over; }))
                g_AbortRequested = true;
        });
    }
    ~Watchdog()
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_over = true;
        }
        m_done.notify_all();
        if (m_thread.joinable())
            m_thread.join();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_done;
    bool m_over = false;
    std::thread m_thread;
};

// Processor seconds of one scan of the image at path, stopped by the
// watchdog after the limit; the stop flag is clear before and after, and the
// image is closed afterwards.
double TimedScan(const QString &path, const std::function<void()> &scan)
{
    g_AbortRequested = false;
    const double before = ThreadSeconds();
    {
        Watchdog watchdog(g_limit);
        scan();
    }
    const double seconds = ThreadSeconds() - before;
    g_AbortRequested = false;
    CurrentSectorSource()->Forget(path);
    return seconds;
}

// The scans the bench times.
enum class ScanKind { Raw, Fat, Ntfs };
const char *const ScanNames[] = {"raw", "fat", "ntfs"};

// Counts what a FAT reader files.
class CountingSink : public FsEntrySink
{
public:
    void CreateRootEntry(int) override {}
    void AddEntryToTree(tagNTDIR *record, QString &, int, int) override { Files += record && record->IsFile(); }
    quint32 Files = 0;
};

QList<USERHEADER> CheckedHeaders()
{
    QMutexLocker lock(&BenchSession().Store().ModelMutex);
    QList<USERHEADER> list;
    for (const auto &h : std::as_const(BenchSession().Store().CheckedHeaderList))
        if (h)
            list.append(*h);
    return list;
}

// Seconds of the FAT reader's sweep of the image as a volume whose boot
// sectors cannot be used (every sector is searched).
double FatSweepSeconds(const QString &path, quint64 bytes, quint32 *found)
{
    CountingSink sink;
    FoundTotals totals;
    ReaderScanSetup setup;
    setup.Sink = &sink;
    setup.Counters = FoundCounters::Of(totals);
    setup.ScanList = CheckedHeaders();
    setup.Aborted = [] { return g_AbortRequested.load(); };
    setup.WorkFolder = QDir::tempPath();
    CDosPartition reader;
    reader.SetScanSetup(setup);
    reader.SetVolume(0, bytes / 512, path, 512);
    const double seconds = TimedScan(path, [&reader] { reader.StartScan(); });
    *found = sink.Files;
    return seconds;
}

// Seconds of the NTFS reader's sweep of the image as a volume whose boot
// sectors cannot be used (the raw road: every sector is searched).
double NtfsSweepSeconds(const QString &path, quint64 bytes, quint32 *found)
{
    NtfsScanEnvironment env;
    env.Aborted = [] { return g_AbortRequested.load(); };
    env.Headers = CheckedHeaders();
    std::atomic<quint32> entries{0}, folders{0}, files{0};
    std::atomic<quint64> foundBytes{0};
    env.Counters = {&entries, &folders, &files, &foundBytes};
    NTFileSys reader;
    reader.SetEnvironment(env);
    VOLUMEINFO volume;
    volume.SectorSize = 512;
    volume.SectorCount = bytes / 512;
    reader.SetVolume(0, bytes / 512, &volume, path);
    const double seconds = TimedScan(path, [&reader] { reader.StartScan(); });
    *found = files.load();
    return seconds;
}

// Seconds of one raw scan of the image, as the raw scan thread runs it.
double ScanSeconds(const QString &path, quint64 bytes, quint32 *found)
{
    BenchSession().Store().Release();
    ResultModel model(BenchSession().Store());
    model.ResetForScan();
    RawFileSys scanner(BenchSession().Parts());
    scanner.SetShowPreview(false);
    scanner.SetResultModel(&model);
    QObject::connect(&scanner, &RawFileSys::CreateDirTreeRootItem, &model,
                     qOverload<>(&ResultModel::SetDirTreeItem), Qt::DirectConnection);
    QObject::connect(&scanner, &RawFileSys::AddDirToTree, &model, &ResultModel::GetDirRawRecovery,
                     Qt::DirectConnection);
    const double seconds = TimedScan(path, [&] { scanner.StartScan(0, bytes / 512, path); });
    *found = BenchSession().Counters().FoundFileCount;
    return seconds;
}

double KindSeconds(ScanKind kind, const QString &path, quint64 bytes, quint32 *found)
{
    switch (kind) {
    case ScanKind::Fat:
        return FatSweepSeconds(path, bytes, found);
    case ScanKind::Ntfs:
        return NtfsSweepSeconds(path, bytes, found);
    case ScanKind::Raw:
        break;
    }
    return ScanSeconds(path, bytes, found);
}

// The best of up to five runs while they are short, so timer noise does not
// make the ratio.
double BestSeconds(ScanKind kind, const QString &path, quint64 bytes, quint32 *found)
{
    double best = KindSeconds(kind, path, bytes, found);
    for (int run = 1; run < 5 && best < 1.0; ++run)
        best = qMin(best, KindSeconds(kind, path, bytes, found));
    return best;
}

// The shipped header file: share/<application>/ beside bench/.
QString ShippedHeaderFile()
{
    const QString headerFile = QCoreApplication::applicationDirPath() + QStringLiteral("/../share/")
        + QStringLiteral(PHOTO_APP_NAME) + QStringLiteral("/HeaderFile.cfg");
    return QFileInfo(headerFile).absoluteFilePath();
}

bool LoadShippedHeaderFile()
{
    return HeaderFile::LoadLists(BenchSession().Store(), ShippedHeaderFile(), QString())
           && !BenchSession().Store().CheckedHeaderList.isEmpty();
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication qapp(argc, argv);
    AppServices::Install(LinuxPlatform::Make());
    const QStringList args = qapp.arguments().mid(1);
    const qsizetype onlyAt = args.indexOf(QStringLiteral("--only"));
    const QString only = onlyAt >= 0 && onlyAt + 1 < args.size() ? args.at(onlyAt + 1) : QString();
    const qsizetype keepAt = args.indexOf(QStringLiteral("--keep"));
    const QString keep = keepAt >= 0 && keepAt + 1 < args.size() ? args.at(keepAt + 1) : QString();
    const qsizetype limitAt = args.indexOf(QStringLiteral("--limit"));
    g_limit = limitAt >= 0 && limitAt + 1 < args.size() ? args.at(limitAt + 1).toDouble() : 0;
    const qsizetype scanAt = args.indexOf(QStringLiteral("--scan"));
    const QString scanName = scanAt >= 0 && scanAt + 1 < args.size() ? args.at(scanAt + 1) : QString();
    std::vector<ScanKind> kinds;
    for (ScanKind k : {ScanKind::Raw, ScanKind::Fat, ScanKind::Ntfs})
        if (scanName.isEmpty() || scanName == QLatin1String(ScanNames[int(k)]))
            kinds.push_back(k);
    if (kinds.empty()) {
        std::fprintf(stderr, "crafted_bench: --scan takes raw, fat or ntfs\n");
        return 1;
    }
    if (!LoadShippedHeaderFile()) {
        std::fprintf(stderr, "crafted_bench: no header records in %s\n",
                     qPrintable(ShippedHeaderFile()));
        return 1;
    }
    g_SectorSize = 512;

    std::vector<CraftedCase> cases = CraftedCases();
    AddSignatureCases(cases);
    cases.push_back(RotationCase());

    QTemporaryDir temp;
    const QString dir = keep.isEmpty() ? temp.path() : keep;
    QDir().mkpath(dir);
    int run = 0;
    double worstRatio = 0, slowest = 0;
    bool ok = true;
    for (const CraftedCase &c : cases) {
        if (!only.isEmpty() && !QString::fromStdString(c.name).contains(only, Qt::CaseInsensitive))
            continue;
        QString paths[2];
        for (int k = 0; k < 2; ++k) {
            paths[k] = dir + QStringLiteral("/crafted-%1-%2M.img").arg(run).arg((k + 1) * 2);
            if (!WriteImage(paths[k], c, (k + 1) * 2 * kMiB)) {
                std::fprintf(stderr, "crafted_bench: cannot write %s\n", qPrintable(paths[k]));
                return 1;
            }
        }
        for (ScanKind kind : kinds) {
            double seconds[2] = {0, 0};
            quint32 found[2] = {0, 0};
            for (int k = 0; k < 2; ++k)
                seconds[k] = BestSeconds(kind, paths[k], (k + 1) * 2 * kMiB, &found[k]);
            // Scans too short to time well (on a busy machine) are taken as 50 ms.
            const double ratio = qMax(seconds[1], 0.05) / qMax(seconds[0], 0.05);
            const auto shown = [](double t) {
                return (g_limit > 0 && t >= g_limit ? QStringLiteral(">%1").arg(g_limit, 0, 'f', 0)
                                                    : QString::number(t, 'f', 3)).toStdString();
            };
            std::printf("%s [%s]: 2 MiB in %s s, 4 MiB in %s s, ratio %.2f (%u / %u finds)\n", c.name.c_str(),
                        ScanNames[int(kind)], shown(seconds[0]).c_str(), shown(seconds[1]).c_str(), ratio, found[0],
                        found[1]);
            std::fflush(stdout);
            worstRatio = qMax(worstRatio, ratio);
            slowest = qMax(slowest, seconds[1]);
            ok = ok && ratio <= kMaxRatio && seconds[1] < kMaxSeconds;
        }
        if (keep.isEmpty())
            for (const QString &path : paths)
                QFile::remove(path);
        ++run;
    }
    std::printf("crafted: %d images, worst ratio %.2f, slowest 4 MiB scan %.3f s: %s\n", run, worstRatio, slowest,
                ok ? "ok" : "FAILED");
    return ok ? 0 : 1;
}
