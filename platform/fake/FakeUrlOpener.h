#pragma once

#include "platform/UrlOpener.h"

#include <QList>

// Records what would have been opened.
class FakeUrlOpener : public UrlOpener
{
public:
    bool Open(const QUrl &url) override
    {
        Opened.append(url);
        return Result;
    }

    QList<QUrl> Opened;
    bool Result = true;
};
