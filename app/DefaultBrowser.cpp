/*
 * Picks a browser name out of handler lines and a version out of version lines. FromHandlerLines()
 * chains the name steps: find the line, take the last part of its quoted identifier, tidy that
 * into a name. When no line is found it stops there with an empty name.
 */
#include "app/DefaultBrowser.h"

QString DefaultBrowser::HandlerLine(const QStringList &lines)
{
    QString previous;
    for (const QString &line : lines) {
        if (line.contains(QLatin1String("LSHandlerURLScheme = http"))) {
            if (line.contains(QLatin1String("LSHandlerRoleAll")))
                return line;
            return previous;
        }
        previous = line;
    }
    return QString();
}

QString DefaultBrowser::NameFromHandlerLine(const QString &line, bool *known)
{
    *known = line.contains(QLatin1String("LSHandlerRoleAll"));
    if (!*known)
        return QString();
    QString marked = line;
    marked.replace(QLatin1Char('"'), QLatin1Char('*'));
    // A "*" already in the line counts as a quote here too. From LSHandlerRoleAll =
    // "com.google.chrome"; this takes com.google.chrome, whose last piece is chrome.
    const QString quoted = marked.section(QLatin1Char('*'), 1, 1);
    const QStringList pieces = quoted.split(QLatin1Char('.'), Qt::SkipEmptyParts);
    return pieces.isEmpty() ? QString() : pieces.last();
}

QString DefaultBrowser::CleanName(QString name)
{
    // The pass for 10 finds nothing, since every 1 and 0 has gone by then.
    for (int i = 0; i <= 10; ++i) {
        const QString number = QString::number(i);
        if (name.contains(number))
            name.remove(number);
        if (name.contains(QLatin1Char('.')))
            name.remove(QLatin1Char('.'));
    }
    if (name.contains(QLatin1String("explorer")))
        name = QStringLiteral("Internet Explorer");
    else if (name.contains(QLatin1String("chrome")))
        name = QStringLiteral("Google Chrome");
    return name;
}

QString DefaultBrowser::FromHandlerLines(const QStringList &lines)
{
    const QString line = HandlerLine(lines);
    if (line.isEmpty())
        return QString();
    bool known = false;
    const QString name = NameFromHandlerLine(line, &known);
    return CleanName(name);
}

QString DefaultBrowser::VersionFromLines(const QStringList &lines)
{
    if (lines.isEmpty())
        return QString();
    const QStringList pieces = lines.first().split(QLatin1Char(':'), Qt::SkipEmptyParts);
    if (pieces.size() < 2)
        return QString();
    // "ProductVersion: 10.15.7" gives "10.15.7"; text after a second colon is dropped.
    return pieces.at(1).trimmed();
}
