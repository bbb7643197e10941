/*
 * Turns records that are already sorted into the bytes of a whole B-tree file, all of it in the
 * constructor. The records are packed into leaves, index levels are stacked on top until a single
 * node remains, and then every node is written out. Root, depth and leaf numbers gathered on the
 * way go into the header node, so that node can be made only after the levels are complete.
 */
#include "HfsBTreeWriter.h"

#include <gtest/gtest.h>

namespace {

// Two links of 4 bytes, kind and height of 1 each and a 2-byte record count make 12; the last 2
// bytes stay zero.
constexpr int DescriptorBytes = 14;

} // namespace

// Stores the high byte first: 0x1234 becomes 12 34. The array must already reach past at + 1;
// Put32 and Put64 build on this and need the same.
void HfsBTreeWriter::Put16(QByteArray &b, int at, quint16 v)
{
    b[at] = char(v >> 8);
    b[at + 1] = char(v);
}

void HfsBTreeWriter::Put32(QByteArray &b, int at, quint32 v)
{
    Put16(b, at, quint16(v >> 16));
    Put16(b, at + 2, quint16(v));
}

void HfsBTreeWriter::Put64(QByteArray &b, int at, quint64 v)
{
    Put32(b, at, quint32(v >> 32));
    Put32(b, at + 4, quint32(v));
}

// Counts the candidate record of `extra` bytes too, hence the + 2: one offset for it and one for
// the free space. With nodes of 4096 bytes an empty node takes a record of up to 4096 - 14 - 4 =
// 4078 bytes.
bool HfsBTreeWriter::Fits(const QList<QByteArray> &records, int extra) const
{
    int bytes = DescriptorBytes + extra + 2 * (int(records.size()) + 2); // offsets and the free-space offset
    for (const QByteArray &r : records)
        bytes += int(r.size());
    return bytes <= m_options.nodeSize;
}

QList<QList<HfsBTreeWriter::Record>> HfsBTreeWriter::PackLeaves(const QList<Record> &records) const
{
    QList<QList<Record>> leaves;
    QList<Record> current;
    QList<QByteArray> bytes;
    for (const Record &r : records) {
        const QByteArray whole = r.key + r.data;
        const bool full = m_options.recordsPerLeaf > 0 && current.size() >= m_options.recordsPerLeaf;
        // An empty leaf takes its first record unchecked, which avoids empty leaves but requires
        // that each record fits a node alone.
        if (!current.isEmpty() && (full || !Fits(bytes, int(whole.size())))) {
            leaves.append(current);
            current.clear();
            bytes.clear();
        }
        current.append(r);
        bytes.append(whole);
    }
    if (!current.isEmpty())
        leaves.append(current);
    return leaves;
}

QByteArray HfsBTreeWriter::NodeBytes(const Node &node, quint32 forward, quint32 backward) const
{
    QByteArray b(m_options.nodeSize, '\0');
    Put32(b, 0, forward);
    Put32(b, 4, backward);
    b[8] = char(node.kind);
    b[9] = char(node.height);
    Put16(b, 10, quint16(node.records.size()));
    int at = DescriptorBytes;
    for (int i = 0; i < node.records.size(); ++i) {
        // Records grow from the front and their offsets from the back: in a node of 4096 bytes
        // record 0 has its offset, 14, at byte 4094 and record 1 at 4092.
        Put16(b, m_options.nodeSize - 2 - 2 * i, quint16(at));
        b.replace(at, node.records[i].size(), node.records[i]);
        at += int(node.records[i].size());
    }
    Put16(b, m_options.nodeSize - 2 - 2 * int(node.records.size()), quint16(at));
    return b;
}

QByteArray HfsBTreeWriter::HeaderNode(quint32 leafRecords, quint32 usedNodes) const
{
    const int size = m_options.nodeSize;
    QByteArray header(106, '\0');
    Put16(header, 0, quint16(m_depth));
    Put32(header, 2, m_root);
    Put32(header, 6, leafRecords);
    Put32(header, 10, m_leaves.isEmpty() ? 0 : m_leaves.first());
    Put32(header, 14, m_leaves.isEmpty() ? 0 : m_leaves.last());
    Put16(header, 18, m_options.nodeSize);
    Put16(header, 20, m_options.maxKeyLength);
    Put32(header, 22, m_options.totalNodes);
    Put32(header, 26, m_options.totalNodes - usedNodes);
    Put32(header, 32, m_options.clumpSize);
    header[36] = 0; // btree type
    header[37] = char(m_options.keyCompareType);
    Put32(header, 38, m_options.attributes);

    // The map takes what is left: 14 + 106 + 128 + (size - 256) and four 2-byte offsets add up to
    // exactly one node.
    QByteArray map(size - 256, '\0');
    // The highest bit stands for the lowest node, so 3 used nodes give 0xE0.
    for (quint32 n = 0; n < usedNodes; ++n)
        map[int(n / 8)] = char(map[int(n / 8)] | (0x80 >> (n % 8)));
    Node node;
    node.kind = 1;
    node.records = {header, QByteArray(128, '\0'), map};
    return NodeBytes(node, 0, 0);
}

HfsBTreeWriter::HfsBTreeWriter(const Options &options, const QList<Record> &records) : m_options(options)
{
    // Leaves are numbered from 1, the index levels after them.
    QList<Node> nodes;
    quint32 next = 1;
    QList<QPair<QByteArray, quint32>> level; // first key and node number of each node of the level below
    for (const QList<Record> &leafRecords : PackLeaves(records)) {
        Node leaf;
        leaf.kind = -1;
        leaf.height = 1;
        for (const Record &r : leafRecords) {
            leaf.records.append(r.key + r.data);
            m_leafOfRecord.append(next);
        }
        leaf.firstKey = leafRecords.first().key;
        nodes.append(leaf);
        m_leaves.append(next);
        level.append({leaf.firstKey, next++});
    }
    m_depth = m_leaves.isEmpty() ? 0 : 1;
    m_root = m_leaves.isEmpty() ? 0 : m_leaves.first();
    // A single leaf is its own root and skips this loop. Otherwise an index node must have room
    // for at least two children, or the level would not shrink.
    while (level.size() > 1) {
        QList<QPair<QByteArray, quint32>> above;
        Node index;
        index.kind = 0;
        index.height = quint8(m_depth + 1);
        auto close = [&] {
            nodes.append(index);
            m_index.append(next);
            above.append({index.firstKey, next++});
            index.records.clear();
        };
        for (const auto &[key, child] : level) {
            QByteArray record = key + QByteArray(4, '\0');
            Put32(record, int(key.size()), child);
            if (!index.records.isEmpty() && !Fits(index.records, int(record.size())))
                close();
            if (index.records.isEmpty())
                index.firstKey = key;
            index.records.append(record);
        }
        // The last node of a level is still open here and never empty, as the level had at least
        // two children.
        close();
        level = above;
        ++m_depth;
        m_root = level.first().second;
    }
    const quint32 used = next;
    // This check does not stop the constructor, so the copy loop below tests each node number
    // again.
    EXPECT_LE(used, m_options.totalNodes) << "the tree does not fit its file";

    m_file = QByteArray(int(m_options.totalNodes) * m_options.nodeSize, '\0');
    m_file.replace(0, m_options.nodeSize, HeaderNode(quint32(records.size()), used));
    for (int i = 0; i < nodes.size(); ++i) {
        const quint32 number = quint32(i + 1);
        quint32 forward = 0, backward = 0;
        // With leaves 1, 2 and 3, node 2 gets forward 3 and backward 1; 0 ends the chain on both
        // sides.
        const int leafAt = int(m_leaves.indexOf(number));
        if (leafAt >= 0) {
            forward = leafAt + 1 < m_leaves.size() ? m_leaves[leafAt + 1] : 0;
            backward = leafAt > 0 ? m_leaves[leafAt - 1] : 0;
        }
        if (number < m_options.totalNodes)
            m_file.replace(int(number) * m_options.nodeSize, m_options.nodeSize, NodeBytes(nodes[i], forward, backward));
    }
}
