#pragma once

#include <QStringList>

class QWidget;

// Tells the user about media that reported no size when the device list was
// rebuilt (DeviceLoadService::SizeMissing).
class SizeMissingNotice
{
public:
    // One "Size Missing" information box per medium, opened without waiting
    // for it to be closed (the caller is putting a list in place).
    static void Show(const QStringList &media, QWidget *parent);
};
