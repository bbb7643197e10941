/*
 * Checks and converts the entries for a user-defined file type, without keeping state.
 * CheckSignatureText has to accept a text before SignatureBytes is used on it for a record, since
 * the conversion reports no errors.
 */
#include "scan/UserHeaderInput.h"

namespace {

bool IsHex(QChar c)
{
    return (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || (c >= QLatin1Char('a') && c <= QLatin1Char('f'))
           || (c >= QLatin1Char('A') && c <= QLatin1Char('F'));
}

} // namespace

bool UserHeaderInput::CheckSignatureText(const QString &text)
{
    // Eight groups take 16 digits and 7 blanks, 23 characters; the extra 1 admits a closing blank.
    if (text.isEmpty() || text.size() > MaxSignatureBytes * 3 - 1 + 1)
        return false;
    for (int i = 0; i < text.size(); ++i) {
        const bool blankPlace = i % 3 == 2;
        if (blankPlace ? text[i] != QLatin1Char(' ') : !IsHex(text[i]))
            return false;
    }
    // A last group of one digit is refused: its byte would be a guess.
    if (text.size() % 3 == 1)
        return false;
    return SignatureBytes(text).size() <= MaxSignatureBytes;
}

QByteArray UserHeaderInput::SignatureBytes(const QString &text)
{
    QByteArray out;
    // Each group starts three characters after the last: "01 ff 0c" is read at 0, 3 and 6.
    for (int i = 0; i + 1 < text.size(); i += 3)
        out.append(char(text.mid(i, 2).toUInt(nullptr, 16)));
    return out;
}

qint64 UserHeaderInput::SizeKb(const QString &number, bool megabytes)
{
    bool ok = false;
    const qint64 n = number.trimmed().toLongLong(&ok);
    // 0 lies below SizeInRange's lower limit, so unreadable text fails that test.
    if (!ok)
        return 0;
    // Field lengths keep the number far below the 64-bit range.
    if (n > (qint64(1) << 40) || n < -(qint64(1) << 40))
        return n;
    // Here n is at most 2^40 in magnitude, so the product stays within 2^50.
    return megabytes ? n * 1024 : n;
}

bool UserHeaderInput::TypeNameListed(const QList<std::shared_ptr<USERHEADER>> &list, const QString &typeName)
{
    for (const auto &h : list)
        if (h && h->TypeName.compare(typeName, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

HeaderGroup UserHeaderInput::GroupOfIndex(int index)
{
    switch (index) {
    case 1: return HeaderGroup::Audio;
    case 2: return HeaderGroup::Video;
    default: return HeaderGroup::Photo;
    }
}
