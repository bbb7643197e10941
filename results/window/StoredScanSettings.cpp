/*
 * Reads the stored choice whether previews show during a scan; with nothing stored it is off.
 */
#include "results/window/StoredScanSettings.h"

#include "widgets/InfoSettingsStore.h"

#include <QSettings>

ScanSettings StoredScanSettings::Read()
{
    const QSettings settings = InfoSettingsStore::Open();
    ScanSettings out;
    out.ShowPreview = settings.value(QStringLiteral("ShowPreviewDuringScanning"), false).toBool();
    return out;
}
