// Filing finds: a raw scan of a made-up device that holds one tiny file at
// the start of every sector, into a result model, for 50,000, 200,000 and
// 800,000 finds (or the counts given). Prints per count
//   N TYPE finds: T s, U us per find, B bytes per find in the model
// ending with
//   finds: per-find time grows G x from the least to the most finds, at most B bytes per find
// where the bytes are the heap the model holds after the scan (mallinfo2).
// Each count runs in a process of its own (memory a pool keeps after one run
// must not flatter the next).
//   finds_bench [--type gif|jpeg] [COUNT ...]

#include "scan/ScanSession.h"
#include "platform/linux/LinuxPlatform.h"
#include "widgets/AppServices.h"
#include "device/ReadDeviceSectors.h"
#include "device/ScopedSectorSource.h"
#include "platform/SectorSource.h"
#include "results/model/ResultModel.h"
#include "scan/HeaderFile.h"
#include "scan/RawFileSys.h"

#include <QCoreApplication>
#include <QProcess>
#include <QElapsedTimer>
#include <QFileInfo>

#include <malloc.h>

#include <cstdio>
#include <cstring>

namespace {

// The session every scan of this benchmark runs in.
ScanSession &BenchSession()
{
    static ScanSession session;
    return session;
}

// A 29-byte GIF: one 1x1 image and the trailer.
const QByteArray kTinyGif = QByteArray::fromHex("474946383961" "01000100000000" "2C000000000100010000"
                                                "02" "024C0100" "3B");
// A 34-byte JPEG: start, JFIF segment, start of scan, a few bytes, end.
const QByteArray kTinyJpeg = QByteArray::fromHex("FFD8FFE000104A46494600010100000100010000FFDA0102030405"
                                                 "060708090AFFD9");

// Every sector begins with the same tiny file; the rest is zeros.
class TinyFilesSource : public SectorSource
{
public:
    TinyFilesSource(QByteArray file, quint64 sectors) : m_file(std::move(file)), m_bytes(sectors * 512) {}

    qint64 ReadAt(const QString &, quint64 offset, void *buffer, size_t count) override
    {
        if (offset >= m_bytes)
            return 0;
        const quint64 n = qMin<quint64>(count, m_bytes - offset);
        auto *out = static_cast<char *>(buffer);
        std::memset(out, 0, size_t(n));
        for (quint64 sector = offset / 512; sector * 512 < offset + n; ++sector)
            for (int i = 0; i < m_file.size(); ++i) {
                const quint64 at = sector * 512 + quint64(i);
                if (at >= offset && at < offset + n)
                    out[at - offset] = m_file[i];
            }
        return qint64(n);
    }

private:
    QByteArray m_file;
    quint64 m_bytes;
};

// Heap in use: small blocks and the large ones malloc maps apart.
size_t HeapInUse()
{
    const struct mallinfo2 m = mallinfo2();
    return m.uordblks + m.hblkhd;
}

struct Figures
{
    double seconds = 0;
    double bytesPerFind = 0;
    quint32 found = 0;
};

Figures Run(const QByteArray &file, quint64 count)
{
    BenchSession().Store().Release();
    ScopedSectorSource source(std::make_shared<TinyFilesSource>(file, count));
    Figures f;
    const size_t before = HeapInUse();
    auto model = std::make_unique<ResultModel>(BenchSession().Store());
    model->ResetForScan();
    {
        RawFileSys scanner(BenchSession().Parts());
        scanner.SetShowPreview(false);
        scanner.SetResultModel(model.get());
        QObject::connect(&scanner, &RawFileSys::CreateDirTreeRootItem, model.get(),
                         qOverload<>(&ResultModel::SetDirTreeItem), Qt::DirectConnection);
        QObject::connect(&scanner, &RawFileSys::AddDirToTree, model.get(), &ResultModel::GetDirRawRecovery,
                         Qt::DirectConnection);
        QElapsedTimer clock;
        clock.start();
        scanner.StartScan(0, count, QStringLiteral("tiny-files"));
        f.seconds = double(clock.nsecsElapsed()) / 1e9;
    }
    f.found = BenchSession().Counters().FoundFileCount;
    const size_t after = HeapInUse();
    f.bytesPerFind = f.found ? double(after > before ? after - before : 0) / f.found : 0;
    model.reset();
    BenchSession().Store().Release();
    return f;
}

// Runs every count in a child process and sums up.
int RunEach(const QList<quint64> &counts, const char *type)
{
    double firstPerFind = 0, lastPerFind = 0, mostBytes = 0;
    for (quint64 count : counts) {
        QProcess child;
        child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        child.start(QCoreApplication::applicationFilePath(),
                    {QStringLiteral("--one"), QString::number(count), QStringLiteral("--type"),
                     QString::fromLatin1(type).toLower()});
        if (!child.waitForFinished(-1) || child.exitCode() != 0)
            return 1;
        const QString line = QString::fromLatin1(child.readAllStandardOutput()).trimmed();
        std::printf("%s\n", qPrintable(line));
        std::fflush(stdout);
        // "N TYPE finds: T s, U us per find, B bytes per find in the model"
        const QStringList words = line.split(QLatin1Char(' '));
        const double perFind = words.value(5).toDouble();
        const double bytes = words.value(9).toDouble();
        if (firstPerFind == 0)
            firstPerFind = perFind;
        lastPerFind = perFind;
        mostBytes = qMax(mostBytes, bytes);
    }
    std::printf("finds: per-find time grows %.2f x from the least to the most finds, at most %.0f bytes per find\n",
                firstPerFind > 0 ? lastPerFind / firstPerFind : 0.0, mostBytes);
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication qapp(argc, argv);
    AppServices::Install(LinuxPlatform::Make());
    QStringList args = qapp.arguments().mid(1);
    QByteArray file = kTinyGif;
    const char *type = "GIF";
    const qsizetype typeAt = args.indexOf(QStringLiteral("--type"));
    if (typeAt >= 0 && typeAt + 1 < args.size()) {
        if (args.at(typeAt + 1).compare(QLatin1String("jpeg"), Qt::CaseInsensitive) == 0) {
            file = kTinyJpeg;
            type = "JPEG";
        }
        args.remove(typeAt, 2);
    }
    const qsizetype oneAt = args.indexOf(QStringLiteral("--one"));
    const quint64 one = oneAt >= 0 && oneAt + 1 < args.size() ? args.at(oneAt + 1).toULongLong() : 0;
    if (oneAt >= 0)
        args.remove(oneAt, 2);
    QList<quint64> counts;
    for (const QString &a : args)
        counts.append(a.toULongLong());
    if (counts.isEmpty())
        counts = {50000, 200000, 800000};
    if (one == 0)
        return RunEach(counts, type);

    const QString headerFile = QCoreApplication::applicationDirPath() + QStringLiteral("/../share/")
        + QStringLiteral(PHOTO_APP_NAME) + QStringLiteral("/HeaderFile.cfg");
    const QString headerPath = QFileInfo(headerFile).absoluteFilePath();
    if (!HeaderFile::LoadLists(BenchSession().Store(), headerPath, QString())
        || BenchSession().Store().CheckedHeaderList.isEmpty()) {
        std::fprintf(stderr, "finds_bench: no header records in %s\n", qPrintable(headerPath));
        return 1;
    }
    g_SectorSize = 512;

    const Figures f = Run(file, one);
    std::printf("%llu %s finds: %.3f s, %.2f us per find, %.0f bytes per find in the model\n",
                (unsigned long long)f.found, type, f.seconds, f.found ? f.seconds / f.found * 1e6 : 0.0,
                f.bytesPerFind);
    return 0;
}
