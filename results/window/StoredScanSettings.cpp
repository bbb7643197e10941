#include "results/window/StoredScanSettings.h"

#include <QSettings>

ScanSettings StoredScanSettings::Read()
{
    const QSettings settings(QStringLiteral("Vantrel"), QStringLiteral("VantrelPelorixPhotoRecoveryInfo"));
    ScanSettings out;
    out.ShowPreview = settings.value(QStringLiteral("ShowPreviewDuringScanning"), false).toBool();
    return out;
}
