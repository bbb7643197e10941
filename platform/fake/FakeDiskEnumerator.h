#pragma once

#include "platform/DiskEnumerator.h"

// Whole media set by a test.
class FakeDiskEnumerator : public DiskEnumerator
{
public:
    QList<WholeMedium> Media;
    QList<WholeMedium> WholeMedia() override { return Media; }
};
