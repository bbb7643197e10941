#pragma once

#include <QString>
#include <QStringList>

// Turns the user's web-browser handler lines (SystemInfo) into a short
// browser name, by the rules the start window has always used.
class DefaultBrowser
{
public:
    // The first line holding "LSHandlerURLScheme = http" (an https line
    // matches too) if it also holds "LSHandlerRoleAll", else the line before
    // it; empty when no line matches.
    static QString HandlerLine(const QStringList &lines);
    // From a handler line holding "LSHandlerRoleAll": the text between the
    // first two double quotes, split at "." without empty pieces, last piece
    // (empty when none). *known is false for a line without
    // "LSHandlerRoleAll", which leaves the name unchanged.
    static QString NameFromHandlerLine(const QString &line, bool *known);
    // Removes the numbers 0 to 10 and every "." from the name; any name
    // holding "explorer" becomes "Internet Explorer", else any holding
    // "chrome" becomes "Google Chrome".
    static QString CleanName(QString name);
    // All three steps over the lines.
    static QString FromHandlerLines(const QStringList &lines);
    // The text after the colon of the first version line, trimmed; empty
    // when there is no line or no second piece.
    static QString VersionFromLines(const QStringList &lines);
};
