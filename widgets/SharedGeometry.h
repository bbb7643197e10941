#pragma once

class QMainWindow;
class QSettings;

// The one geometry record that all main windows share, so that a window
// shown in place of another opens where the other was: settings of
// organisation "Vantrel", application
// "VantrelPelorixPhotoRecoveryGeometrySettings", group "mainwindow".
class SharedGeometry
{
public:
    // Writes "geometry", "savestate" and "maximized", and, while the window
    // is not maximised, "pos" and "size".
    static void Save(const QMainWindow &window);
    // Restores the record onto target and shows it (maximised when the
    // record says so); every missing key takes the value of defaults.
    static void ShowWith(QMainWindow &target, const QMainWindow &defaults);
};
