/*
 * Turns any text into one valid path component: unsafe characters are replaced first, then the
 * empty and dot names are handled, and last the length is cut. The cut has to follow the
 * replacement, which can change the byte count. Sanitising a result again leaves it as it is.
 */
#include "platform/SafeName.h"

namespace SafeName {

namespace {

QString ReplaceUnsafeCharacters(const QString &name)
{
    QString out;
    out.reserve(name.size());
    for (int i = 0; i < name.size(); ++i) {
        const QChar c = name.at(i);
        if (c.isHighSurrogate() && i + 1 < name.size() && name.at(i + 1).isLowSurrogate()) {
            out.append(c);
            out.append(name.at(++i));
        } else if (c.isSurrogate()) {
            out.append(QChar(QChar::ReplacementCharacter));
        } else if (c == QLatin1Char('/') || c.unicode() == 0) {
            out.append(QLatin1Char('-'));
        } else if (c.unicode() < 0x20 || c.unicode() == 0x7f) {
            out.append(QLatin1Char('_'));
        } else {
            out.append(c);
        }
    }
    return out;
}

// Cuts text to at most maxBytes of UTF-8 without splitting a character.
QString CutToBytes(const QString &text, int maxBytes)
{
    QString out;
    int bytes = 0;
    for (int i = 0; i < text.size(); ++i) {
        // Lone surrogates are already replaced by now, so a high surrogate here has its low half
        // next to it.
        const bool pair = text.at(i).isHighSurrogate() && i + 1 < text.size();
        const QString ch = pair ? text.mid(i, 2) : text.mid(i, 1);
        const int n = ch.toUtf8().size();
        // Stops at the first character that does not fit, so the result may fall a few bytes short
        // of the limit.
        if (bytes + n > maxBytes)
            break;
        out += ch;
        bytes += n;
        if (pair)
            ++i;
    }
    return out;
}

QString CutKeepingExtension(const QString &name)
{
    if (name.toUtf8().size() <= MaxComponentBytes)
        return name;
    const int dot = name.lastIndexOf(QLatin1Char('.'));
    // A dot in first place starts no extension: ".profile" is all base name.
    QString ext = dot > 0 ? name.mid(dot) : QString();
    // An extension that alone fills the name is not worth keeping.
    if (ext.toUtf8().size() > 32)
        ext.clear();
    const QString base = ext.isEmpty() ? name : name.left(dot);
    // With ".jpg" the base gets 255 - 4 = 251 bytes.
    return CutToBytes(base, MaxComponentBytes - ext.toUtf8().size()) + ext;
}

} // namespace

QString SanitizeComponent(const QString &name)
{
    QString out = ReplaceUnsafeCharacters(name);
    if (out.isEmpty())
        return QStringLiteral("_");
    if (out == QLatin1String(".") || out == QLatin1String(".."))
        return QLatin1Char('_') + out;
    return CutKeepingExtension(out);
}

} // namespace SafeName
