#pragma once

#include "update/VersionRule.h"

#include <QString>

// The update a check found and an offer dialog shows: its kind, the trimmed
// first line of the version text and that line as the server sent it (the
// details box shows it unchanged). Stored into the version record once the
// update is installed.
struct OfferedUpdate
{
    VersionRule::Offer Kind = VersionRule::Offer::None;
    QString InfoType;     // "Major" or "Minor"
    QString VersionText;  // the trimmed first line
    QString UpdateText;   // "Major Update" or "Minor Update"
    QString RawLine;      // the first line untrimmed
};
