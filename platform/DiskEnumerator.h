#pragma once

#include <QList>
#include <QString>
#include <QtGlobal>

// One whole medium as the system lists it.
struct WholeMedium
{
    // Kernel name ("sdb", "nvme0n1", "loop3", "sr0"); empty when the medium
    // has no device node of its own.
    QString BsdName;
    // Registry-style name: maker and model text followed by " Media".
    QString RegistryName;
    bool HasSize = false;
    quint64 SizeBytes = 0;
    // 1 block storage, 2 CD, 4 DVD, 0 neither.
    quint32 MediaKind = 0;
    // The system lists the medium among its removable media.
    bool Removable = false;
    // Logical block size; 0 when it could not be learnt.
    quint32 BlockSize = 0;
};

// Lists the machine's whole media (disks, card readers with a card in, optical
// discs, loop devices attached to an image file), in the system's order. A
// medium may still be named with a size of 0 between the loss of its card
// or image and the system's notice of it; the device load leaves it out.
class DiskEnumerator
{
public:
    virtual ~DiskEnumerator() = default;
    virtual QList<WholeMedium> WholeMedia() = 0;
};
