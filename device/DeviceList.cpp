/*
 * Keeps the shared records behind one mutex and numbers them as they are added. Each operation
 * holds the lock for its own duration only, so two calls in a row may see different lists. Lookups
 * and Records hand out shared references, not copies: a change made through one is seen by every
 * holder, and the mutex does not cover it.
 */
#include "device/DeviceList.h"

#include <QMutexLocker>

DeviceList g_DeviceList;
std::atomic<quint32> g_NextDeviceNumber{1};

VolumeRef DeviceList::Append(VOLUMEINFO record)
{
    QMutexLocker lock(&m_mutex);
    // Taken under the same lock as the append, so concurrent calls add records in number order.
    record.DeviceNumber = g_NextDeviceNumber.fetch_add(1);
    auto ref = std::make_shared<VOLUMEINFO>(std::move(record));
    m_records.append(ref);
    return ref;
}

void DeviceList::Clear(bool resetNumbers)
{
    QList<VolumeRef> old;
    {
        QMutexLocker lock(&m_mutex);
        old.swap(m_records);
        // Reset while still locked, so no Append can come between emptying the list and restarting
        // the numbers.
        if (resetNumbers)
            g_NextDeviceNumber = 1;
    }
    // Records are released outside the lock (holders of a VolumeRef keep theirs).
}

bool DeviceList::Remove(quint32 deviceNumber)
{
    QMutexLocker lock(&m_mutex);
    for (qsizetype i = 0; i < m_records.size(); ++i) {
        if (m_records.at(i)->DeviceNumber == deviceNumber) {
            m_records.removeAt(i);
            return true;
        }
    }
    return false;
}

QList<VolumeRef> DeviceList::Records() const
{
    QMutexLocker lock(&m_mutex);
    return m_records;
}

VolumeRef DeviceList::FindByDeviceNumber(quint32 deviceNumber) const
{
    QMutexLocker lock(&m_mutex);
    for (const VolumeRef &r : m_records)
        if (r->DeviceNumber == deviceNumber)
            return r;
    return nullptr;
}

VolumeRef DeviceList::FindByDevicePath(const QString &devicePath) const
{
    QMutexLocker lock(&m_mutex);
    for (const VolumeRef &r : m_records)
        if (r->DevicePath == devicePath)
            return r;
    return nullptr;
}

VolumeRef DeviceList::FindParent(const VOLUMEINFO &volume) const
{
    if (volume.ParentNumber == 0)
        return nullptr;
    // No lock is held here, because FindByDeviceNumber takes the mutex, which is not recursive.
    return FindByDeviceNumber(volume.ParentNumber);
}

bool DeviceList::IsEmpty() const
{
    QMutexLocker lock(&m_mutex);
    return m_records.isEmpty();
}

int DeviceList::Count() const
{
    QMutexLocker lock(&m_mutex);
    return int(m_records.size());
}
