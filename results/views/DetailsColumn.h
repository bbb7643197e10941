#pragma once

// The columns of the details view: the ones shown under their headers, then
// the hidden ones that keep a row's numbers for the views.
namespace DetailsColumn {
enum Column : int {
    Name = 0,           // name, tool tip, kind icon, check box
    Kind = 1,
    Id = 2,             // the entry's id (the key of its list mode)
    ParentId = 3,
    Size = 4,           // size text; sorts by Bytes
    Resolution = 5,
    Created = 7,        // creation and modification texts
    Modified = 8,
    CameraModel = 9,
    CheckCode = 11,     // the recorded check code ("1", "2", "0")
    CreatedValue = 12,  // the two dates as values, for sorting
    ModifiedValue = 13,
    Bytes = 14,         // the size in bytes
};
} // namespace DetailsColumn
