/*
 * Keeps the check under a mutex and answers yes while none is set.
 */
#include "platform/DiskReadCheck.h"

void DiskReadCheck::SetReadCheck(Check check)
{
    QMutexLocker lock(&m_mutex);
    m_check = std::move(check);
}

bool DiskReadCheck::MayReadDisk(const QString &wholeDiskPath) const
{
    // The copy is called after the lock is released, so a slow check holds up no other thread.
    Check check;
    {
        QMutexLocker lock(&m_mutex);
        check = m_check;
    }
    return !check || check(wholeDiskPath);
}
