#pragma once

#include <QString>
#include <QStringList>

// Facts about the machine and the user that the About dialog and the
// default-browser detection show or read.
class SystemInfo
{
public:
    virtual ~SystemInfo() = default;

    // Login name of the user the program runs for ("root" when run as root
    // from a root session); empty when unknown.
    virtual QString ConsoleUser() = 0;
    // The machine's host name; empty when unknown.
    virtual QString LocalHostName() = 0;
    // Name and version of the operating system, such as "Debian GNU/Linux" and "12".
    virtual QString OsName() = 0;
    virtual QString OsVersion() = 0;
    // The user's web-browser handler, as lines of "key = value;" pairs: the
    // line holding LSHandlerRoleAll = "<id>" comes before the line holding
    // LSHandlerURLScheme = http. Empty when no default browser is known.
    virtual QStringList BrowserHandlerLines() = 0;
    // One line "ProductVersion:<tab><version>", or none when unknown.
    virtual QStringList SystemVersionLines() = 0;
};
