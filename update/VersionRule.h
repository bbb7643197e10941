#pragma once

#include <QString>
#include <QtGlobal>

// How the first line of the server's version text is read and compared with
// the version built into the program. The line has fixed positions: the
// major number in characters 0-1, one digit each for the three minor parts
// at 3, 5 and 7; the characters between are separators.
class VersionRule
{
public:
    enum class Offer { None, Minor, Major };

    struct Parts
    {
        int Major = 0;
        int Minor1 = 0;
        int Minor2 = 0;
        int Minor3 = 0;
    };

    // The version this program compares against ("12.0.0.0").
    static QString BuiltInVersion();

    // True when the (trimmed) line carries digits at the fixed positions. A
    // line that does not (an empty answer, a web page of a hotel network, a
    // file of some other kind) is no version text at all.
    static bool LooksLikeVersion(const QString &line);

    // The parts at their positions; a part that is not a number counts 0.
    static Parts PartsOf(const QString &line);
    // 1000 x major + 100 x minor1 + 10 x minor2 + minor3.
    static quint32 ValueOf(const QString &line);
    // True when both lines are version texts with the same parts ("12.0.1.0"
    // and "12-0-1-0 (spring)" name one version).
    static bool SameVersion(const QString &a, const QString &b);

    // What the trimmed line offers against the built-in version: nothing when
    // it holds the version already recorded (knownVersion, when not empty),
    // when it is older or equal; otherwise the first part (major, then the
    // minor parts in order) that is greater decides between a major and a
    // minor update.
    static Offer Compare(const QString &line, const QString &builtIn, const QString &knownVersion);
};
