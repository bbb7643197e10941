#pragma once

#include <QString>
#include <QUrl>

// The files the program ships beside itself (share/<application>/ in the
// build and install trees): the product property list, the agreement and
// the help pages. The program's start sets the two paths once, before the
// first window (tests set their own); they are read on the GUI thread.
class ShippedFiles
{
public:
    // The product property list.
    static void SetProductPlistPath(const QString &path);
    // The folder of the agreement and the help pages.
    static void SetOuterResourcesPath(const QString &path);
    static QString ProductPlistPath();
    static QString OuterResourcesPath();
    // OuterResourcesPath() followed by relative ("/Eula.txt", "/help/x.htm").
    static QString OuterResource(const QString &relative);
    // A file: URL of a shipped file. Every character of the path is encoded
    // as a URL needs it (blanks, "," and "&" in help page names included).
    static QUrl OuterResourceUrl(const QString &relative);

    // One text value of the product property list; empty when the list or
    // the key is missing.
    static QString ProductText(const QString &key);
    // An integer value; 0 when missing or not a number.
    static int ProductInteger(const QString &key);
};
