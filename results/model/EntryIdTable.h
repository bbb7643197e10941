#pragma once

#include <QtGlobal>

#include <memory>
#include <vector>

struct TREEITEM;

// One slot per entry id, shared by the result model's per-id indexes
// (ItemHash, ParentHash, FileNameHash): the id is hashed and stored once, and
// a slot holds the id's first holder and bits that say what the other
// indexes read from that holder: its file-list name (the holder's own name)
// and its first two parent ids (the holder record's ParentId or TypeId, as a
// find files them). A million finds fill a million slots: slots sit in
// blocks in the order their ids came (no growth copies, no spare room beyond
// one block), found through an open-addressing index of 32-bit slot numbers.
// The indexes keep what a slot cannot say (a second holder, a parent or name
// that is not its holder's) in small maps of their own.
//
// A slot stays until the table is emptied: once no slot holds anything the
// table gives its memory back. Guarded by the model's lock like the indexes.
class EntryIdTable
{
public:
    // What a slot holds (its bits).
    enum Part : quint8 {
        HasItem = 1,       // Item is the id's first holder
        NameIsItems = 2,   // the id's file-list name is Item's own name
        FirstParent = 4,   // the id's first parent id is Item's ParentId ...
        FirstIsType = 8,   // ... or its TypeId
        SecondParent = 16, // the id's second parent id is Item's ParentId ...
        SecondIsType = 32, // ... or its TypeId
        ParentsApart = 64, // the id's parent ids are kept apart, not read from Item
    };
    static constexpr int PartCount = 8;

    struct Slot
    {
        qint64 Id = 0;
        TREEITEM *Item = nullptr;
    };

    EntryIdTable() = default;
    EntryIdTable(const EntryIdTable &) = delete;
    EntryIdTable &operator=(const EntryIdTable &) = delete;

    // The slot number of id, or -1 when it has none.
    qsizetype Find(qint64 id) const;
    // The slot number of id, made (empty) when it has none.
    qsizetype FindOrAdd(qint64 id);

    Slot &At(qsizetype slot) { return Block(slot).Slots[slot % kBlockSlots]; }
    const Slot &At(qsizetype slot) const { return Block(slot).Slots[slot % kBlockSlots]; }
    bool Has(qsizetype slot, Part part) const { return (Block(slot).Bits[slot % kBlockSlots] & part) != 0; }
    void Set(qsizetype slot, Part part);
    // Takes the parts (bits) out of the slot; frees the table once no slot
    // holds anything (then the slot is gone).
    void Unset(qsizetype slot, quint8 parts);
    // How many slots hold the part.
    qsizetype Count(Part part) const { return m_partCount[Index(part)]; }
    // Slots made so far, in the order their ids came.
    qsizetype SlotCount() const { return m_slotCount; }

    // Takes the parts (bits) out of every slot; frees the table once no slot
    // holds anything.
    void Drop(quint8 parts);

private:
    static constexpr qsizetype kBlockSlots = 1024;
    struct SlotBlock
    {
        Slot Slots[kBlockSlots];
        quint8 Bits[kBlockSlots] = {};
    };
    static int Index(Part part);
    static size_t Mix(qint64 id);
    SlotBlock &Block(qsizetype slot) { return *m_blocks[size_t(slot / kBlockSlots)]; }
    const SlotBlock &Block(qsizetype slot) const { return *m_blocks[size_t(slot / kBlockSlots)]; }
    void Grow();
    static void Place(std::vector<quint32> &index, qint64 id, qsizetype slot);
    void FreeIfEmpty();

    std::vector<std::unique_ptr<SlotBlock>> m_blocks;
    std::vector<quint32> m_index; // slot number + 1; 0 is a free bucket
    qsizetype m_slotCount = 0;
    qsizetype m_partCount[PartCount] = {};
};
