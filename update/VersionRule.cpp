/*
 * Reads a version line by character position and decides what it offers against the built-in
 * version. The parts feed both a single number, used to turn away older lines, and a part-by-part
 * test that names the kind of update.
 */
#include "update/VersionRule.h"

namespace {

int PartAt(const QString &line, int position, int length)
{
    bool ok = false;
    const int value = line.mid(position, length).trimmed().toInt(&ok, 10);
    // A position past the end yields an empty string, which fails to convert and so counts 0.
    return ok ? value : 0;
}

} // namespace

QString VersionRule::BuiltInVersion()
{
    return QStringLiteral("12.0.0.0");
}

bool VersionRule::LooksLikeVersion(const QString &line)
{
    if (line.size() < 8)
        return false;
    for (int position : {0, 1, 3, 5, 7}) {
        const QChar c = line.at(position);
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    }
    return true;
}

VersionRule::Parts VersionRule::PartsOf(const QString &line)
{
    Parts parts;
    parts.Major = PartAt(line, 0, 2);
    parts.Minor1 = PartAt(line, 3, 1);
    parts.Minor2 = PartAt(line, 5, 1);
    parts.Minor3 = PartAt(line, 7, 1);
    return parts;
}

quint32 VersionRule::ValueOf(const QString &line)
{
    const Parts p = PartsOf(line);
    return quint32(1000 * p.Major + 100 * p.Minor1 + 10 * p.Minor2 + p.Minor3);
}

bool VersionRule::SameVersion(const QString &a, const QString &b)
{
    const QString x = a.trimmed();
    const QString y = b.trimmed();
    // Two identical lines that are no version text still count as different.
    if (!LooksLikeVersion(x) || !LooksLikeVersion(y))
        return false;
    const Parts p = PartsOf(x);
    const Parts q = PartsOf(y);
    return p.Major == q.Major && p.Minor1 == q.Minor1 && p.Minor2 == q.Minor2 && p.Minor3 == q.Minor3;
}

VersionRule::Offer VersionRule::Compare(const QString &line, const QString &builtIn, const QString &knownVersion)
{
    if (!knownVersion.isEmpty() && line.contains(knownVersion))
        return Offer::None;
    if (ValueOf(builtIn) > ValueOf(line))
        return Offer::None;
    if (line.compare(builtIn, Qt::CaseInsensitive) == 0)
        return Offer::None;
    const Parts offered = PartsOf(line);
    const Parts own = PartsOf(builtIn);
    if (offered.Major > own.Major)
        return Offer::Major;
    // The majors are equal here: the three minor digits add at most 999, so a smaller major has
    // already lost by value.
    if (offered.Minor1 > own.Minor1 || offered.Minor2 > own.Minor2 || offered.Minor3 > own.Minor3)
        return Offer::Minor;
    return Offer::None;
}
