#pragma once

#include "formats/USERHEADER.h"

#include <QByteArray>
#include <QList>
#include <QSet>
#include <QString>

// Which files a directory walk lists: those whose extension names the type
// of an enabled record of the scan header list, letter case aside. The
// two-name types ("JPEG, JPG" and the like) match both of their extensions.
class WantedTypes
{
public:
    WantedTypes() = default;
    explicit WantedTypes(const QList<USERHEADER> &scanList);

    // The extension after the name's last "." (the name taken up to its
    // first zero unit, at most 255 units); a name without "." is not wanted.
    bool IsWantedFile(const QString &name) const;
    bool IsWantedType(const QString &extension) const;

private:
    QSet<QByteArray> m_types; // upper-case 8-bit forms of the enabled type names
};
