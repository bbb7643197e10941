#include "results/model/NameSanitizer.h"

#include <QStringView>

namespace {

constexpr int MaxKeptExtensionBytes = 32;

bool Unwanted(char16_t c)
{
    return c == u'/' || c < 0x20 || (c >= 0x7F && c <= 0x9F);
}

bool IsHigh(char16_t c)
{
    return c >= 0xD800 && c <= 0xDBFF;
}

bool IsLow(char16_t c)
{
    return c >= 0xDC00 && c <= 0xDFFF;
}

int Utf8Bytes(char16_t c)
{
    return c < 0x80 ? 1 : c < 0x800 ? 2 : 3;
}

// Walks the code points of text: a surrogate pair is one (4 UTF-8 bytes), a
// lone surrogate stands for U+FFFD (3). f(at, units, bytes, lone) is called
// for each; it returns false to stop.
template <class F>
void ForEachCodePoint(QStringView text, F f)
{
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n;) {
        const char16_t c = text[i].unicode();
        if (IsHigh(c) && i + 1 < n && IsLow(text[i + 1].unicode())) {
            if (!f(i, 2, 4, false))
                return;
            i += 2;
            continue;
        }
        const bool lone = IsHigh(c) || IsLow(c);
        if (!f(i, 1, lone ? 3 : Utf8Bytes(c), lone))
            return;
        ++i;
    }
}

// The longest prefix of text (whole code points) of at most maxBytes UTF-8 bytes.
QStringView CutToBytes(QStringView text, int maxBytes)
{
    qsizetype end = 0;
    int bytes = 0;
    ForEachCodePoint(text, [&](qsizetype at, int units, int n, bool) {
        if (bytes + n > maxBytes)
            return false;
        bytes += n;
        end = at + units;
        return true;
    });
    return text.left(end);
}

bool IsReserved(QStringView name)
{
    return name.isEmpty() || name == u"." || name == u"..";
}

// The name without the characters a path component cannot hold (lone
// surrogates become U+FFFD, as a UTF-8 encoder writes them), cut to
// MaxNameBytes; name itself, shared, when nothing needs changing.
QString Clean(const QString &name)
{
    bool change = false;
    int bytes = 0;
    ForEachCodePoint(name, [&](qsizetype at, int, int n, bool lone) {
        change = change || lone || Unwanted(name[at].unicode());
        bytes += n;
        return true;
    });
    if (!change && bytes <= NameSanitizer::MaxNameBytes)
        return name;

    QString clean;
    if (change) {
        clean.reserve(name.size());
        bytes = 0;
        ForEachCodePoint(name, [&](qsizetype at, int units, int n, bool lone) {
            if (lone) {
                clean += QChar(QChar::ReplacementCharacter);
            } else if (units == 2 || !Unwanted(name[at].unicode())) {
                clean += QStringView(name).mid(at, units);
            } else {
                return true;
            }
            bytes += n;
            return true;
        });
    } else {
        clean = name;
    }
    if (bytes <= NameSanitizer::MaxNameBytes)
        return clean;
    const qsizetype dot = clean.lastIndexOf(QLatin1Char('.'));
    const QStringView extension = dot > 0 ? QStringView(clean).mid(dot) : QStringView();
    int extensionBytes = 0;
    ForEachCodePoint(extension, [&](qsizetype, int, int n, bool) {
        extensionBytes += n;
        return true;
    });
    if (!extension.isEmpty() && extensionBytes <= MaxKeptExtensionBytes)
        return CutToBytes(QStringView(clean).left(dot), NameSanitizer::MaxNameBytes - extensionBytes)
            .toString()
            .append(extension);
    return CutToBytes(clean, NameSanitizer::MaxNameBytes).toString();
}

} // namespace

QString NameSanitizer::Sanitize(const QString &name, const QString &fallback)
{
    QString clean = Clean(name);
    if (!IsReserved(clean))
        return clean;
    if (!fallback.isEmpty() && fallback != name)
        return Sanitize(fallback, QString());
    return QStringLiteral("_");
}

QString NameSanitizer::Sanitize(const QString &name, qint64 fallbackId)
{
    QString clean = Clean(name);
    if (!IsReserved(clean))
        return clean;
    return Sanitize(QString::number(fallbackId), QString());
}
