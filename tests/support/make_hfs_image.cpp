// Writes an HFS Plus volume image for benchmarks:
//   make_hfs_image OUT SIZE_MIB MEDIA_DIR [BLOCK_BYTES]
// The files of MEDIA_DIR are planted again and again, each listed in the
// catalog, with one block of noise between two files, until the volume is
// nearly full; every other free block holds the same noise.

#include "HfsVolumeBuilder.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QRandomGenerator>

#include <cstdio>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    if (args.size() < 3) {
        std::fprintf(stderr, "usage: make_hfs_image OUT SIZE_MIB MEDIA_DIR [BLOCK_BYTES]\n");
        return 2;
    }
    const quint64 bytes = args.at(1).toULongLong() << 20;
    HfsVolumeBuilder::Options o;
    o.blockSize = args.size() > 3 ? args.at(3).toUInt() : 4096;
    if (bytes == 0 || o.blockSize < 512 || (o.blockSize & (o.blockSize - 1)) != 0) {
        std::fprintf(stderr, "make_hfs_image: bad size or block size\n");
        return 2;
    }
    o.totalBlocks = quint32(bytes / o.blockSize);

    QList<QByteArray> media;
    QStringList names;
    const QDir dir(args.at(2));
    for (const QString &name : dir.entryList(QDir::Files, QDir::Name)) {
        if (name.endsWith(QLatin1String(".tsv")))
            continue;
        QFile f(dir.filePath(name));
        if (f.open(QIODevice::ReadOnly) && f.size() > 0) {
            media.append(f.readAll());
            names.append(name);
        }
    }
    if (media.isEmpty()) {
        std::fprintf(stderr, "make_hfs_image: no files in %s\n", qPrintable(args.at(2)));
        return 1;
    }
    // Room in the catalog for every file's two records (some 450 bytes),
    // as many files as fit with the smallest one.
    quint64 smallest = ~quint64(0);
    for (const QByteArray &m : media)
        smallest = qMin<quint64>(smallest, (quint64(m.size()) + o.blockSize - 1) / o.blockSize + 1);
    const quint64 files = o.totalBlocks / smallest + 1;
    o.catalogNodes = quint32(files * 450 / o.catalogNodeSize + 16);

    HfsVolumeBuilder builder(o);
    QByteArray noise(1 << 16, '\0');
    QRandomGenerator random(2024);
    random.fillRange(reinterpret_cast<quint32 *>(noise.data()), noise.size() / 4);
    builder.SetFreeBlockFill(noise);
    // Files until the last 1/64 of the volume.
    const auto catalog = builder.CatalogPieces().last();
    quint64 next = quint64(catalog.first) + catalog.second;
    const quint64 limit = o.totalBlocks - o.totalBlocks / 64;
    for (int n = 0;; ++n) {
        const QByteArray &data = media[n % media.size()];
        const quint64 blocks = (quint64(data.size()) + o.blockSize - 1) / o.blockSize;
        if (next + 1 + blocks > limit)
            break;
        const QString name = QStringLiteral("%1_%2").arg(n, 6, 10, QLatin1Char('0')).arg(names[n % names.size()]);
        const HfsVolumeBuilder::File &f = builder.Files().at(builder.AddFile(name, data, 1));
        next = quint64(f.firstBlock) + f.blocks;
    }
    QFile out(args.at(0));
    if (!out.open(QIODevice::WriteOnly) || out.write(builder.Build()) != qint64(builder.VolumeBytes())) {
        std::fprintf(stderr, "make_hfs_image: cannot write %s\n", qPrintable(args.at(0)));
        return 1;
    }
    std::printf("%s: %llu bytes, %d files\n", qPrintable(args.at(0)), (unsigned long long)builder.VolumeBytes(),
                int(builder.Files().size()));
    return 0;
}
