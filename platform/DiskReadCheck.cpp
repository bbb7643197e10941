#include "platform/DiskReadCheck.h"

void DiskReadCheck::Set(Check check)
{
    QMutexLocker lock(&m_mutex);
    m_check = std::move(check);
}

bool DiskReadCheck::MayRead(const QString &wholeDiskPath) const
{
    Check check;
    {
        QMutexLocker lock(&m_mutex);
        check = m_check;
    }
    return !check || check(wholeDiskPath);
}
