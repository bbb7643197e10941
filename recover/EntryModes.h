#pragma once

#include "formats/tagNTDIR.h"

// What an entry is in each list mode of the left pane: mode 1 the folder
// tree and mode 3 the filtered list use Id, ParentId and their own check
// state; mode 2, the file list by type, uses ListId and TypeId.
namespace EntryModes {

inline qint64 Key(const tagNTDIR &r, int mode)
{
    return mode == 2 ? r.ListId : r.Id;
}

inline qint64 Parent(const tagNTDIR &r, int mode)
{
    return mode == 2 ? r.TypeId : r.ParentId;
}

inline quint8 State(const tagNTDIR &r, int mode)
{
    return mode == 2 ? r.CheckState2 : (mode == 3 ? r.CheckState3 : r.CheckState1);
}

inline quint8 &State(tagNTDIR &r, int mode)
{
    return mode == 2 ? r.CheckState2 : (mode == 3 ? r.CheckState3 : r.CheckState1);
}

} // namespace EntryModes
