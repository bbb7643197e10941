#pragma once

#include <QString>

class QSettings;

// The ring of the last ten image paths ("ImagingCount" and the array
// "Imaging") that the resume window lists.
class RecentImages
{
public:
    static constexpr int Capacity = 10;
    // Records path in settings (the information store).
    static void Add(QSettings &settings, const QString &path);
};
