#pragma once

// The columns of an item of the left-hand tree: the label is shown, the
// others are hidden and keep what the views need of the item.
namespace LeftColumn {
enum Column : int {
    Label = 0,     // name and counts, tool tip, icon, check box
    Id = 1,        // the entry's id, or a group's or type's id in the file list
    ParentId = 2,
    CheckCode = 5, // the recorded check code ("1", "2", "0")
    TreeKind = 6,  // "2" on the items of the file list by type
    Level = 7,     // file list: "0" root, "1" group, "2" type; filtered list: its marks
    Count = 9,     // columns of the left tree
};
} // namespace LeftColumn
