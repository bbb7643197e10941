#include "results/model/NameSanitizer.h"

#include <QList>
#include <QStringView>

namespace {

constexpr int MaxKeptExtensionBytes = 32;

bool Unwanted(char32_t c)
{
    return c == U'/' || c < 0x20 || (c >= 0x7F && c <= 0x9F) || (c >= 0xD800 && c <= 0xDFFF);
}

int Utf8Bytes(char32_t c)
{
    return c < 0x80 ? 1 : c < 0x800 ? 2 : c < 0x10000 ? 3 : 4;
}

// The longest prefix of text (whole code points) of at most maxBytes UTF-8 bytes.
QString CutToBytes(const QString &text, int maxBytes)
{
    QString out;
    int bytes = 0;
    for (char32_t c : QStringView(text).toUcs4()) {
        const int n = Utf8Bytes(c);
        if (bytes + n > maxBytes)
            break;
        bytes += n;
        out += QString::fromUcs4(&c, 1);
    }
    return out;
}

} // namespace

QString NameSanitizer::Sanitize(const QString &name, const QString &fallback)
{
    QString clean;
    clean.reserve(name.size());
    for (char32_t c : QStringView(name).toUcs4())
        if (!Unwanted(c))
            clean += QString::fromUcs4(&c, 1);

    if (clean.toUtf8().size() > MaxNameBytes) {
        const qsizetype dot = clean.lastIndexOf(QLatin1Char('.'));
        const QString extension = dot > 0 ? clean.mid(dot) : QString();
        const int extensionBytes = int(extension.toUtf8().size());
        if (!extension.isEmpty() && extensionBytes <= MaxKeptExtensionBytes)
            clean = CutToBytes(clean.left(dot), MaxNameBytes - extensionBytes) + extension;
        else
            clean = CutToBytes(clean, MaxNameBytes);
    }
    if (clean.isEmpty() || clean == QLatin1String(".") || clean == QLatin1String("..")) {
        if (!fallback.isEmpty() && fallback != name)
            return Sanitize(fallback, QString());
        return QStringLiteral("_");
    }
    return clean;
}
