#pragma once

#include "platform/SystemInfo.h"

#include <QMap>

// Answers from getpwuid, the host name, /etc/os-release and
// "xdg-settings get default-web-browser" (run with an argument list).
class LinuxSystemInfo : public SystemInfo
{
public:
    QString ConsoleUser() override;
    QString LocalHostName() override;
    QString OsName() override;
    QString OsVersion() override;
    QStringList BrowserHandlerLines() override;
    QStringList SystemVersionLines() override;

    // KEY=value lines of an os-release file; quotes and backslash escapes
    // removed, comments and malformed lines skipped.
    static QMap<QString, QString> ParseOsRelease(const QString &text);
    // Turns a desktop-entry id ("firefox-esr.desktop") into handler lines.
    static QStringList HandlerLinesForDesktopId(const QString &desktopId);

private:
    QMap<QString, QString> OsRelease();
};
