#include "results/model/TREEITEM.h"

TREEITEM::TREEITEM(const tagNTDIR *record, QString &name)
    : Record(record ? *record : tagNTDIR())
{
    if (name.isEmpty())
        name = QString::number(Record->Id);
    // The holder's record never points into the producer's chain.
    Record->Next = nullptr;
    Record->Prev = nullptr;
    Record->Name = name;
    // Detach from the producer's buffers so no thread shares them.
    Record->Name.detach();
    Record->DateText.detach();
}
