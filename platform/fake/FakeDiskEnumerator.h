#pragma once

#include "platform/DiskEnumerator.h"

#include <functional>

// Whole media set by a test.
class FakeDiskEnumerator : public DiskEnumerator
{
public:
    QList<WholeMedium> Media;
    // Called on the lister's thread before each listing (a test holds a
    // reload of the drive list there); may be empty.
    std::function<void()> BeforeListing;

    QList<WholeMedium> WholeMedia() override
    {
        if (BeforeListing)
            BeforeListing();
        return Media;
    }
};
