/*
 * Answers questions about the machine and its user from the password database, Qt, the os-release
 * file and the xdg-settings program. The OS name and version both go through the os-release parser
 * and fall back to kernel values when the key is missing or empty. The browser query runs a child
 * process and passes its first output line to the function that formats handler lines. Nothing is
 * cached, so each call reads its source again.
 */
#include "platform/linux/LinuxSystemInfo.h"

#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QSysInfo>

#include <pwd.h>
#include <unistd.h>

QString LinuxSystemInfo::ConsoleUser()
{
    // The real user id is asked for, not the effective one. getpwuid returns storage that a later
    // call may overwrite, so the name is copied out at once.
    const struct passwd *pw = getpwuid(getuid());
    if (pw == nullptr || pw->pw_name == nullptr)
        return QString();
    return QString::fromLocal8Bit(pw->pw_name);
}

QString LinuxSystemInfo::LocalHostName()
{
    return QSysInfo::machineHostName();
}

QMap<QString, QString> LinuxSystemInfo::ParseOsRelease(const QString &text)
{
    QMap<QString, QString> values;
    const QStringList lines = text.split(QLatin1Char('\n'));
    for (const QString &raw : lines) {
        const QString line = raw.trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;
        const int eq = line.indexOf(QLatin1Char('='));
        // Skips lines without '=' (-1) and lines with an empty key (0).
        if (eq <= 0)
            continue;
        const QString key = line.left(eq);
        QString value = line.mid(eq + 1);
        // The length check keeps a lone quote from counting as both the opening and the closing
        // one.
        if (value.size() >= 2 && (value.front() == QLatin1Char('"') || value.front() == QLatin1Char('\''))
            && value.back() == value.front())
            value = value.mid(1, value.size() - 2);
        // A backslash is dropped and the character after it kept as it is, so a\$b becomes a$b. A
        // backslash at the very end has nothing to escape and stays.
        QString unescaped;
        for (int i = 0; i < value.size(); ++i) {
            if (value.at(i) == QLatin1Char('\\') && i + 1 < value.size())
                ++i;
            unescaped += value.at(i);
        }
        // When a key is repeated, the last line wins.
        values.insert(key, unescaped);
    }
    return values;
}

QMap<QString, QString> LinuxSystemInfo::OsRelease()
{
    // The first file that opens is used alone; a key it lacks is not looked up in the second.
    for (const char *path : {"/etc/os-release", "/usr/lib/os-release"}) {
        QFile file(QString::fromLatin1(path));
        if (file.open(QIODevice::ReadOnly | QIODevice::Text))
            return ParseOsRelease(QString::fromUtf8(file.read(64 * 1024)));
    }
    return {};
}

QString LinuxSystemInfo::OsName()
{
    const QString name = OsRelease().value(QStringLiteral("NAME"));
    return name.isEmpty() ? QSysInfo::kernelType() : name;
}

QString LinuxSystemInfo::OsVersion()
{
    const QMap<QString, QString> release = OsRelease();
    const QString version = release.value(QStringLiteral("VERSION_ID"));
    return version.isEmpty() ? QSysInfo::kernelVersion() : version;
}

QStringList LinuxSystemInfo::HandlerLinesForDesktopId(const QString &desktopId)
{
    QString id = desktopId.trimmed();
    // Eight is the length of ".desktop".
    if (id.endsWith(QLatin1String(".desktop")))
        id.chop(8);
    id.remove(QLatin1Char('"'));
    if (id.isEmpty())
        return {};
    return {QStringLiteral("    {"),
            QStringLiteral("        LSHandlerRoleAll = \"%1\";").arg(id),
            QStringLiteral("        LSHandlerURLScheme = http;"),
            QStringLiteral("    },")};
}

QStringList LinuxSystemInfo::BrowserHandlerLines()
{
    const QString tool = QStandardPaths::findExecutable(QStringLiteral("xdg-settings"));
    if (tool.isEmpty())
        return {};
    QProcess process;
    process.setProcessChannelMode(QProcess::SeparateChannels);
    process.start(tool, {QStringLiteral("get"), QStringLiteral("default-web-browser")}, QIODevice::ReadOnly);
    // This blocks the caller: up to 2 s for the start, 3 s for the answer and 1 s more after a
    // kill.
    if (!process.waitForStarted(2000))
        return {};
    if (!process.waitForFinished(3000)) {
        process.kill();
        process.waitForFinished(1000);
        return {};
    }
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return {};
    const QString out = QString::fromLocal8Bit(process.readAllStandardOutput().left(4096));
    return HandlerLinesForDesktopId(out.section(QLatin1Char('\n'), 0, 0));
}

QStringList LinuxSystemInfo::SystemVersionLines()
{
    const QString version = OsVersion();
    if (version.isEmpty())
        return {};
    return {QStringLiteral("ProductVersion:\t%1").arg(version)};
}
