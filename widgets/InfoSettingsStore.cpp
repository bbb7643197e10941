/*
 * Builds a fresh QSettings on the user's native store at each call.
 */
#include "widgets/InfoSettingsStore.h"

QSettings InfoSettingsStore::Open()
{
    return QSettings(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("Vantrel"),
                     QStringLiteral("VantrelPelorixPhotoRecoveryInfo"));
}
