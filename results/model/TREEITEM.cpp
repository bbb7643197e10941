#include "results/model/TREEITEM.h"

#include <QMutex>
#include <QMutexLocker>

#include <new>
#include <vector>

namespace {

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kPooled = false;
#else
constexpr bool kPooled = true;
#endif

// Blocks of one size, carved from slabs that live as long as the program;
// freed blocks are reused first.
class HolderPool
{
public:
    void *Take()
    {
        QMutexLocker lock(&m_mutex);
        if (m_free) {
            Node *n = m_free;
            m_free = n->next;
            return n;
        }
        // Fresh blocks are handed out in address order, untouched until used.
        if (m_next == m_end) {
            m_next = static_cast<char *>(::operator new(kSlabBlocks * kBlock));
            m_end = m_next + kSlabBlocks * kBlock;
            m_slabs.push_back(m_next);
        }
        void *p = m_next;
        m_next += kBlock;
        return p;
    }
    void Return(void *p)
    {
        QMutexLocker lock(&m_mutex);
        Give(p);
    }

    static constexpr size_t kBlock = sizeof(TREEITEM);

private:
    struct Node
    {
        Node *next;
    };
    static_assert(sizeof(TREEITEM) >= sizeof(Node) && alignof(TREEITEM) <= alignof(std::max_align_t));
    static constexpr size_t kSlabBlocks = 1024;
    void Give(void *p)
    {
        auto *n = static_cast<Node *>(p);
        n->next = m_free;
        m_free = n;
    }
    QMutex m_mutex;
    Node *m_free = nullptr;
    char *m_next = nullptr; // the rest of the newest slab, never handed out yet
    char *m_end = nullptr;
    std::vector<char *> m_slabs;
};

HolderPool &Pool()
{
    static HolderPool *pool = new HolderPool; // outlives every holder
    return *pool;
}

} // namespace

void *TREEITEM::operator new(size_t size)
{
    if (!kPooled || size != HolderPool::kBlock)
        return ::operator new(size);
    return Pool().Take();
}

void TREEITEM::operator delete(void *p, size_t size)
{
    if (!p)
        return;
    if (!kPooled || size != HolderPool::kBlock)
        ::operator delete(p);
    else
        Pool().Return(p);
}

TREEITEM::TREEITEM(const tagNTDIR *record, QString &name)
    : Record(record ? *record : tagNTDIR())
{
    if (name.isEmpty())
        name = QString::number(Record->Id);
    // A copy of its own, exactly as long as it is (a model holds a million
    // of them), so no thread shares the producer's buffer. The date text
    // copied with the record is the holder's own already.
    Record->Name = QString(name.constData(), name.size());
}
