// Reads an image file through ReadDeviceSectors in 1 MiB requests and, in the
// same run, through plain sequential read() calls, and prints both rates.
//   read_bench [IMAGE]     (without IMAGE a 256 MiB temporary file is made)

#include "device/ReadDeviceSectors.h"
#include "platform/linux/LinuxPlatform.h"
#include "widgets/AppServices.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>
#include <vector>

namespace {

// Must stay a multiple of 4, because MakeImage fills it as 32-bit words, and of the sector size,
// because GatePass steps in whole sectors.
constexpr quint32 Chunk = 1 << 20;

// Writes whole blocks, so a size is rounded up to the next MiB; 256 MiB takes 256 turns.
bool MakeImage(const QString &path, qint64 bytes)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        return false;
    QByteArray block(Chunk, '\0');
    auto *words = reinterpret_cast<quint32 *>(block.data());
    QRandomGenerator rng(42);
    for (qint64 done = 0; done < bytes; done += Chunk) {
        rng.fillRange(words, Chunk / 4);
        if (f.write(block) != block.size())
            return false;
    }
    return true;
}

// Seconds for one pass of plain read() over the file; -1 on error.
double PlainPass(const QString &path, qint64 *total)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return -1;
    std::vector<char> buf(Chunk);
    QElapsedTimer t;
    t.start();
    qint64 sum = 0;
    for (;;) {
        const ssize_t n = ::read(fd, buf.data(), buf.size());
        if (n < 0) {
            ::close(fd);
            return -1;
        }
        // Only a count of 0 is the end of the file; a short read just adds what came and the loop
        // goes on.
        if (n == 0)
            break;
        sum += n;
    }
    const double s = double(t.nsecsElapsed()) / 1e9;
    ::close(fd);
    *total = sum;
    return s;
}

// Seconds for one pass through ReadDeviceSectors in 1 MiB requests.
double GatePass(const QString &path, qint64 *total)
{
    std::vector<char> buf(Chunk);
    // main sets g_SectorSize before the first pass, since it is the divisor here; with 512 each
    // step is 1048576 / 512 = 2048 sectors.
    const quint32 sectorsPerChunk = Chunk / g_SectorSize.load();
    QElapsedTimer t;
    t.start();
    qint64 sum = 0;
    for (quint64 sector = 0;; sector += sectorsPerChunk) {
        const int n = ReadDeviceSectors(path, sector, buf.data(), Chunk);
        if (n < 0)
            return -1;
        if (n == 0)
            break;
        sum += n;
        // The step to the next sector assumes a full chunk, so a short one has to end the pass. A
        // 2.5 MiB file is asked for at sectors 0, 2048 and 4096, and a third answer of 524288
        // bytes stops the loop.
        if (quint32(n) < Chunk)
            break;
    }
    *total = sum;
    return double(t.nsecsElapsed()) / 1e9;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    AppServices::Install(LinuxPlatform::Make());
    QTemporaryDir dir;
    QString path;
    if (argc > 1) {
        path = QString::fromLocal8Bit(argv[1]);
    } else {
        path = dir.filePath(QStringLiteral("bench.img"));
        if (!dir.isValid() || !MakeImage(path, qint64(256) << 20)) {
            std::fprintf(stderr, "cannot make the temporary image\n");
            return 1;
        }
    }
    g_SectorSize = 512;
    qint64 bytes = 0;
    if (PlainPass(path, &bytes) < 0) { // warm the cache for both
        std::fprintf(stderr, "cannot read %s\n", qPrintable(path));
        return 1;
    }
    // The fastest of five rounds counts, which drops rounds slowed by other work; the huge start
    // value gives way in round one.
    double plain = 1e30, gate = 1e30;
    for (int round = 0; round < 5; ++round) {
        qint64 a = 0, b = 0;
        const double p = PlainPass(path, &a);
        const double g = GatePass(path, &b);
        if (p < 0 || g < 0 || a != b) {
            std::fprintf(stderr, "read failed or sizes differ (%lld, %lld)\n", (long long)a, (long long)b);
            return 1;
        }
        plain = std::min(plain, p);
        gate = std::min(gate, g);
    }
    const double mb = double(bytes) / 1e6;
    std::printf("read %lld bytes: ReadDeviceSectors %.0f MB/s, plain read %.0f MB/s, time ratio %.2f\n",
                (long long)bytes, mb / gate, mb / plain, gate / plain);
    // Exit code 0 means the gate took at most 1.3 times as long as plain read(); 0.15 s against
    // 0.10 s is 1.5 and gives 2. Code 1 is kept for the failures above.
    return gate / plain <= 1.3 ? 0 : 2;
}
