/*
 * Each override returns a public field as it stands at the call, so a change between two calls
 * shows in the second; a field never set gives an empty string or list.
 */
#pragma once

#include "platform/SystemInfo.h"

// Answers with what the test put in.
class FakeSystemInfo : public SystemInfo
{
public:
    QString ConsoleUser() override { return User; }
    QString LocalHostName() override { return HostName; }
    QString OsName() override { return Name; }
    QString OsVersion() override { return Version; }
    QStringList BrowserHandlerLines() override { return HandlerLines; }
    QStringList SystemVersionLines() override { return VersionLines; }

    QString User;
    QString HostName;
    QString Name;
    QString Version;
    QStringList HandlerLines;
    QStringList VersionLines;
};
