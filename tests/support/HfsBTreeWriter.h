#pragma once

// Test support: lays out one B-tree file of an HFS Plus volume (catalog or
// extents overflow) from its leaf records, as the volume format stores it:
// a header node (node 0) with its header record, user-data record and node
// map, the leaves in key order chained both ways, and index levels above them
// up to one root. Records are given already sorted.

#include <QByteArray>
#include <QList>
#include <QtGlobal>

class HfsBTreeWriter
{
public:
    struct Record
    {
        QByteArray key;  // key length field included
        QByteArray data;
    };
    struct Options
    {
        quint16 nodeSize = 4096;
        quint32 totalNodes = 8;       // nodes of the file; the tree must fit
        quint16 maxKeyLength = 516;
        quint8 keyCompareType = 0;
        quint32 attributes = 6;       // big keys, variable index keys
        quint32 clumpSize = 4096;
        int recordsPerLeaf = 0;       // 0: as many as fit
    };

    HfsBTreeWriter(const Options &options, const QList<Record> &records);

    // The whole file: totalNodes nodes.
    QByteArray File() const { return m_file; }
    quint32 RootNode() const { return m_root; }
    quint32 Depth() const { return m_depth; }
    QList<quint32> LeafNodes() const { return m_leaves; }
    QList<quint32> IndexNodes() const { return m_index; }
    // Node number of every record's leaf, in record order.
    QList<quint32> LeafOfRecord() const { return m_leafOfRecord; }

    // Byte order helpers for record builders.
    static void Put16(QByteArray &b, int at, quint16 v);
    static void Put32(QByteArray &b, int at, quint32 v);
    static void Put64(QByteArray &b, int at, quint64 v);

private:
    struct Node
    {
        qint8 kind = 0;
        quint8 height = 0;
        QList<QByteArray> records;
        QByteArray firstKey;
    };
    QList<QList<Record>> PackLeaves(const QList<Record> &records) const;
    bool Fits(const QList<QByteArray> &records, int extra) const;
    QByteArray NodeBytes(const Node &node, quint32 forward, quint32 backward) const;
    QByteArray HeaderNode(quint32 leafRecords, quint32 usedNodes) const;

    Options m_options;
    QByteArray m_file;
    quint32 m_root = 0;
    quint32 m_depth = 0;
    QList<quint32> m_leaves;
    QList<quint32> m_index;
    QList<quint32> m_leafOfRecord;
};
