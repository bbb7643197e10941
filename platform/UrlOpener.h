#pragma once

#include <QUrl>

// Hands a web link, a mail address or a local document to the desktop, which
// opens it with the user's default application. Nothing runs through a shell.
class UrlOpener
{
public:
    virtual ~UrlOpener() = default;

    // True when the desktop accepted the request; callers report nothing.
    virtual bool Open(const QUrl &url) = 0;
};
