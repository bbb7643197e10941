#pragma once

#include <QSettings>

// The one store of the program's options and lists (organisation "Vantrel",
// application "VantrelPelorixPhotoRecoveryInfo", the user's native settings):
// the preview options, the partial-preview notice, the recent images and the
// saved scans.
class InfoSettingsStore
{
public:
    static QSettings Open();
};
