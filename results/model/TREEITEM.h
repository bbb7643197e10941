#pragma once

#include "formats/tagNTDIR.h"

#include <QString>
#include <memory>

// Holder of one entry of the result model: owns its own deep copy of the
// producer's record. GlobalApp::ItemHash owns the holders.
struct TREEITEM
{
    // Copies the record; when name is empty it becomes the decimal text of the
    // record's Id (the caller's string changes too). The copy's Name is the name.
    TREEITEM(const tagNTDIR *record, QString &name);
    TREEITEM(const TREEITEM &) = delete;
    TREEITEM &operator=(const TREEITEM &) = delete;

    std::unique_ptr<tagNTDIR> Record;
};
