#pragma once

#include "formats/tagNTDIR.h"

#include <QString>
#include <memory>

// The holder's record, kept inside the holder itself (one allocation per
// entry of the model, not two); reads like the pointer it stands for.
class HeldRecord
{
public:
    explicit HeldRecord(const tagNTDIR &record) : m_record(record) {}
    tagNTDIR *get() { return &m_record; }
    const tagNTDIR *get() const { return &m_record; }
    tagNTDIR *operator->() { return &m_record; }
    const tagNTDIR *operator->() const { return &m_record; }
    tagNTDIR &operator*() { return m_record; }
    const tagNTDIR &operator*() const { return m_record; }
    explicit operator bool() const { return true; }

private:
    tagNTDIR m_record;
};

// Holder of one entry of the result model: owns its own deep copy of the
// producer's record. GlobalApp::ItemHash owns the holders.
struct TREEITEM
{
    // Copies the record; when name is empty it becomes the decimal text of the
    // record's Id (the caller's string changes too). The copy's Name is the name.
    TREEITEM(const tagNTDIR *record, QString &name);
    TREEITEM(const TREEITEM &) = delete;
    TREEITEM &operator=(const TREEITEM &) = delete;

    // Holders come from a pool of their own size (a million finds make a
    // million holders: no per-block heap overhead). Sanitizer builds use the
    // plain heap, so every holder's use stays checked there.
    static void *operator new(size_t size);
    static void operator delete(void *p, size_t size);

    HeldRecord Record;
};
