/*
 * Passes valid, non-empty URLs to the desktop and refuses others.
 */
#include "platform/linux/LinuxUrlOpener.h"

#include <QDesktopServices>

bool LinuxUrlOpener::Open(const QUrl &url)
{
    if (!url.isValid() || url.isEmpty())
        return false;
    return QDesktopServices::openUrl(url);
}
