#include "device/SourceAccess.h"

void SourceAccess::LearnDeviceUnit()
{
    deviceUnit = gate && !path.isEmpty() ? qMax<quint32>(gate->UncachedUnit(path), 512) : 512;
    straight = gate && !path.isEmpty() && !readPastCache && gate->ReadsStraightFromMedium(path);
}

void SourceAccess::NoteFailedPlace(quint64 begin, quint64 end) const
{
    if (end - begin > qMax<quint64>(ProbeBytes, deviceUnit)) {
        // A failed read of more than the smallest sector says that one of
        // its sectors failed, not which: a reader of smaller units asks
        // each of them (past the cache, once), a ReadOnce none.
        watch->failures.NoteFailedStretch(begin, end);
        return;
    }
    watch->failures.NoteFailedUnits(begin, end);
}
