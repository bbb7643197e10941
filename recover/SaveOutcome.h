#pragma once

#include "platform/DestinationFs.h"

// How the save of one file went. SourceLost: the source stopped answering
// while the file was read (nothing of it is left behind). Unreadable: most
// of the file could not be read, so it was removed again: nothing of it is
// left under its name and it does not count as saved.
enum class SaveOutcome { Saved, Skipped, Stopped, NoSpace, WriteFailed, SourceLost, Unreadable };

// The outcome of a destination's answer to a write, a creation or a close.
inline SaveOutcome SaveOutcomeOf(DestinationFs::Result r)
{
    switch (r) {
    case DestinationFs::Result::Ok:
        return SaveOutcome::Saved;
    case DestinationFs::Result::NoSpace:
        return SaveOutcome::NoSpace;
    default:
        return SaveOutcome::WriteFailed;
    }
}
