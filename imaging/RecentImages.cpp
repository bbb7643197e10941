/*
 * Stores each new image path in a ten-slot settings array, overwriting the oldest once it is full.
 */
#include "imaging/RecentImages.h"

#include <QSettings>

void RecentImages::Add(QSettings &settings, const QString &path)
{
    const int count = settings.value(QStringLiteral("ImagingCount"), 0).toInt();
    const int size = settings.value(QStringLiteral("Imaging/size"), 0).toInt();
    settings.beginWriteArray(QStringLiteral("Imaging"));
    if (size >= Capacity) {
        // The running count picks the slot: at count 13, 13 % 10 overwrites slot 3.
        settings.setArrayIndex(count % Capacity);
        settings.setValue(QStringLiteral("Imaging"), path);
        settings.setArrayIndex(Capacity - 1); // the array keeps its ten entries
    } else {
        settings.setArrayIndex(size);
        settings.setValue(QStringLiteral("Imaging"), path);
    }
    settings.endArray();
    // Written after endArray, so the key stays outside the array's group.
    settings.setValue(QStringLiteral("ImagingCount"), count + 1);
}
