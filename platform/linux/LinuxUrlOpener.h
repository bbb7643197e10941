#pragma once

#include "platform/UrlOpener.h"

// Opens through QDesktopServices (xdg-open on a Linux desktop).
class LinuxUrlOpener : public UrlOpener
{
public:
    bool Open(const QUrl &url) override;
};
