/*
 * Turns a text table of file types, one row to a line with columns parted by bars, into USERHEADER
 * records. Parse walks the lines and gives each to ParseRow, which checks every column before it
 * fills a record; the first bad row ends the parse with its line number and reason. Results are
 * handed out only on success, so a failed parse leaves the caller's list as it was. Whether all
 * built-in ids are covered is a separate question, answered by MissingBuiltInIds.
 */
#include "scan/HeaderTableSource.h"

#include <QSet>
#include <QStringList>

namespace {

// Reads a mix of hex pairs and quoted text: FF D8 "AB" gives the four bytes FF D8 41 42. Quoted
// text has no escapes, so a quote mark has to be written as 22, and a bar as 7C because the row is
// split at bars first.
bool ParseSignature(const QString &field, QByteArray *out, QString *why)
{
    QByteArray bytes;
    int i = 0;
    const int n = int(field.size());
    while (i < n) {
        const QChar c = field[i];
        if (c.isSpace()) {
            ++i;
        } else if (c == QLatin1Char('"')) {
            const int end = int(field.indexOf(QLatin1Char('"'), i + 1));
            if (end < 0) {
                *why = QStringLiteral("unterminated text in signature");
                return false;
            }
            bytes += field.mid(i + 1, end - i - 1).toLatin1();
            i = end + 1;
        } else {
            bool ok = false;
            const uint v = field.mid(i, 2).toUInt(&ok, 16);
            // A pair must be followed by a space, a quote or the end: FFD8 is refused at its third
            // character. The test on i + 1 refuses a single digit that is the column's last
            // character.
            if (!ok || i + 1 >= n || (i + 2 < n && !field[i + 2].isSpace() && field[i + 2] != QLatin1Char('"'))) {
                *why = QStringLiteral("bad byte in signature near \"%1\"").arg(field.mid(i, 4));
                return false;
            }
            bytes += char(v);
            i += 2;
        }
    }
    *out = bytes;
    return true;
}

// Matches exactly, in lower case and without spaces around it, so the caller trims first. On
// false, out is not written.
bool ParseGroup(const QString &text, HeaderGroup *out)
{
    if (text == QLatin1String("photo"))
        *out = HeaderGroup::Photo;
    else if (text == QLatin1String("audio"))
        *out = HeaderGroup::Audio;
    else if (text == QLatin1String("video"))
        *out = HeaderGroup::Video;
    else
        return false;
    return true;
}

bool ParseRow(const QString &line, USERHEADER *h, QString *why)
{
    const QStringList f = line.split(QLatin1Char('|'));
    // The columns are id, group, enabled, offset, signature, type name and descriptive name. A bar
    // inside a name would add a column and fail here.
    if (f.size() != 7) {
        *why = QStringLiteral("expected 7 columns, found %1").arg(f.size());
        return false;
    }
    bool okId = false, okEnabled = false, okOffset = false;
    const int id = f[0].trimmed().toInt(&okId);
    const int enabled = f[2].trimmed().toInt(&okEnabled);
    const int offset = f[3].trimmed().toInt(&okOffset);
    // A failed toInt gives 0, which is a valid id, so the ok flag has to be tested as well as the
    // range; the same holds for enabled and offset.
    if (!okId || id < 0 || id > USERHEADER::LastBuiltInTypeId) {
        *why = QStringLiteral("type id must be 0 to 109");
        return false;
    }
    if (!okEnabled || (enabled != 0 && enabled != 1)) {
        *why = QStringLiteral("enabled must be 0 or 1");
        return false;
    }
    HeaderGroup group;
    if (!ParseGroup(f[1].trimmed(), &group)) {
        *why = QStringLiteral("group must be photo, audio or video");
        return false;
    }
    QByteArray sig;
    if (!ParseSignature(f[4], &sig, why))
        return false;
    if (sig.isEmpty() || sig.size() > USERHEADER::SignatureMaxBytes) {
        *why = QStringLiteral("signature must have 1 to 15 bytes");
        return false;
    }
    // The end of the signature counts, not just its start: four bytes at offset 508 end at 512 and
    // pass, at 509 they are refused.
    if (!okOffset || offset < 0 || offset + sig.size() > USERHEADER::UnitBytes) {
        *why = QStringLiteral("signature must lie inside the 512-byte unit");
        return false;
    }
    const QString typeName = f[5].trimmed();
    const QString name = f[6].trimmed();
    if (typeName.isEmpty() || typeName.size() > USERHEADER::TypeNameMaxChars) {
        *why = QStringLiteral("type name must have 1 to 15 characters");
        return false;
    }
    if (name.isEmpty() || name.size() > USERHEADER::NameMaxChars) {
        *why = QStringLiteral("descriptive name must have 1 to 259 characters");
        return false;
    }
    // Filled only once all checks have passed, so the narrowing casts lose nothing. FixedByte,
    // MaxSizeKb and ExactSize have no column and are the same for each row.
    USERHEADER r;
    r.Name = name;
    r.TypeName = typeName;
    r.SignatureOffset = quint32(offset);
    r.SetSignature(sig);
    r.Enabled = quint8(enabled);
    r.FixedByte = 1;
    r.TypeId = quint8(id);
    r.MaxSizeKb = 0;
    r.ExactSize = 1;
    r.Group = group;
    *h = r;
    return true;
}

} // namespace

bool HeaderTableSource::Parse(const QString &text, QList<USERHEADER> *out, QString *error)
{
    QList<USERHEADER> rows;
    const QStringList lines = text.split(QLatin1Char('\n'));
    for (int i = 0; i < lines.size(); ++i) {
        // Trimming also takes off the carriage return of Windows line ends. A # marks a comment
        // only at the start of a line.
        const QString line = lines[i].trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;
        USERHEADER h;
        QString why;
        if (!ParseRow(line, &h, &why)) {
            // The number counts blank and comment lines too, so it matches what an editor shows.
            if (error)
                *error = QStringLiteral("line %1: %2").arg(i + 1).arg(why);
            return false;
        }
        rows.append(h);
    }
    *out = rows;
    return true;
}

QList<int> HeaderTableSource::MissingBuiltInIds(const QList<USERHEADER> &rows)
{
    // Several rows may share an id, one for each signature of a type, so ids are gathered in a
    // set. If only 7 and 40 have no row, the result is 7, 40, in rising order.
    QSet<int> seen;
    for (const USERHEADER &h : rows)
        seen.insert(h.TypeId);
    QList<int> missing;
    for (int id = 0; id <= USERHEADER::LastBuiltInTypeId; ++id)
        if (!seen.contains(id))
            missing.append(id);
    return missing;
}
