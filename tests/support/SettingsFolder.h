#pragma once

#include <QSettings>
#include <QString>

// Where the program's settings (user scope, both formats) are kept during a
// test. A test or fixture that points them at a folder of its own points
// them back at the test program's folder when it ends: a folder removed with
// its test would otherwise be made again by the next test that writes a
// setting, and left behind.
class SettingsFolder
{
public:
    // Points the settings at folder until this ends.
    explicit SettingsFolder(const QString &folder) { Use(folder); }
    ~SettingsFolder() { UseProgramFolder(); }
    SettingsFolder(const SettingsFolder &) = delete;
    SettingsFolder &operator=(const SettingsFolder &) = delete;

    static void Use(const QString &folder)
    {
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, folder);
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, folder);
    }
    // Back to the test program's own folder (set by main).
    static void UseProgramFolder() { Use(ProgramFolder()); }
    static QString &ProgramFolder()
    {
        static QString folder;
        return folder;
    }
};
