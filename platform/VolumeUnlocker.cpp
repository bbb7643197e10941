/*
 * Checks the form of a volume id by its characters only; whether such a volume exists is not
 * asked.
 */
#include "platform/VolumeUnlocker.h"

bool VolumeUnlocker::IsWellFormedUuid(const QString &volumeUuid)
{
    if (volumeUuid.isEmpty() || volumeUuid.size() > 64 || volumeUuid.startsWith(QLatin1Char('-')))
        return false;
    for (QChar c : volumeUuid) {
        // Explicit ASCII ranges, since QChar::isLetterOrNumber would also accept letters of other
        // scripts.
        const bool ok = (c >= QLatin1Char('0') && c <= QLatin1Char('9'))
                        || (c >= QLatin1Char('a') && c <= QLatin1Char('z'))
                        || (c >= QLatin1Char('A') && c <= QLatin1Char('Z')) || c == QLatin1Char('-');
        if (!ok)
            return false;
    }
    return true;
}
