#pragma once

// Test support: small HFS Plus and HFSX volumes laid out in memory, as no
// Debian tool formats them: the volume header at byte 1024 and its copy 1024
// bytes before the end, the allocation bitmap, the extents-overflow and
// catalog B-trees (header nodes, leaf records, index nodes when a tree needs
// more than one leaf) and files planted in allocation blocks, each listed in
// the catalog under its name or left out of it like a deleted file. The
// catalog can be cut into more pieces than the volume header holds, the rest
// of its extents then lying in the extents-overflow tree. WrapInHfs puts a
// volume inside an HFS wrapper (a master directory block that embeds it).

#include <QByteArray>
#include <QList>
#include <QString>
#include <QtGlobal>

class HfsBTreeWriter;

class HfsVolumeBuilder
{
public:
    struct Options
    {
        bool hfsx = false;
        quint32 blockSize = 4096;
        quint32 totalBlocks = 1024;
        quint16 catalogNodeSize = 4096;
        quint16 extentsNodeSize = 4096;
        quint32 catalogNodes = 8;
        quint32 extentsNodes = 4;
        int catalogPieces = 1;        // > 8: the catalog spills into the extents-overflow tree
        int extentsPieces = 1;        // at most 8
        int extentsRecordsPerLeaf = 0; // 0: as many as fit
        QString volumeName = QStringLiteral("Fixture");
    };

    // A planted file and where it landed.
    struct File
    {
        QString name;        // empty: not in the catalog
        QByteArray data;
        quint32 firstBlock = 0;
        quint32 blocks = 0;
        quint32 catalogId = 0;
    };

    explicit HfsVolumeBuilder(const Options &options);

    // Plants data in free blocks after `gapBlocks` untouched ones; listed in
    // the catalog under name unless name is empty. Returns the file's index.
    int AddFile(const QString &name, const QByteArray &data, quint32 gapBlocks = 0);
    // Bytes that every block no structure or file uses is filled with,
    // repeated (empty: zeros).
    void SetFreeBlockFill(const QByteArray &pattern) { m_fill = pattern; }

    // The whole volume.
    QByteArray Build() const;

    const Options &options() const { return m_options; }
    const QList<File> &Files() const { return m_files; }
    quint64 VolumeBytes() const { return quint64(m_options.blockSize) * m_options.totalBlocks; }
    // Byte offsets in the volume.
    static constexpr quint64 VolumeHeaderOffset = 1024;
    quint64 AlternateHeaderOffset() const { return VolumeBytes() - 1024; }
    quint64 CatalogNodeOffset(quint32 node) const;
    quint64 ExtentsNodeOffset(quint32 node) const;
    // Pieces of the two B-tree files: first block and block count.
    QList<QPair<quint32, quint32>> CatalogPieces() const { return m_catalogPieces; }
    QList<QPair<quint32, quint32>> ExtentsPieces() const { return m_extentsPieces; }
    // The extents tree's nodes as laid out by the last Build (leaves, index nodes, root).
    QList<quint32> ExtentsLeafNodes() const;
    QList<quint32> ExtentsIndexNodes() const;
    quint32 ExtentsRootNode() const;

    // The volume inside an HFS wrapper: a master directory block whose
    // allocation blocks of wrapperBlockSize bytes start at sector
    // firstBlockSector, the volume embedded from wrapper block embedStart.
    // *embeddedOffset receives the byte offset of the embedded volume.
    static QByteArray WrapInHfs(const QByteArray &volume, quint32 wrapperBlockSize, quint16 firstBlockSector,
                                quint16 embedStart, quint64 *embeddedOffset);

private:
    QList<QPair<quint32, quint32>> Reserve(quint32 blocks, int pieces, quint32 pieceMultiple);
    quint32 BlocksFor(quint64 bytes) const;
    quint64 PieceOffset(const QList<QPair<quint32, quint32>> &pieces, quint64 fileOffset) const;
    QByteArray CatalogFile() const;
    QByteArray ExtentsFile() const;
    HfsBTreeWriter ExtentsWriter() const;
    QByteArray VolumeHeader() const;
    QByteArray AllocationFile(quint32 *usedBlocks) const;
    void WriteFile(QByteArray &volume, const QList<QPair<quint32, quint32>> &pieces, const QByteArray &bytes) const;

    Options m_options;
    QList<File> m_files;
    QByteArray m_fill;
    quint32 m_nextBlock = 0;
    QList<QPair<quint32, quint32>> m_allocationPieces;
    QList<QPair<quint32, quint32>> m_extentsPieces;
    QList<QPair<quint32, quint32>> m_catalogPieces;
    QList<QPair<quint32, quint32>> m_reserved; // blocks of the headers
};
