/*
 * Collects the short names of the enabled records' types in a set and looks up a file name's
 * extension there. Stored names and looked-up ones end in the same upper-case Latin-1 form,
 * without which they would not meet.
 */
#include "fs/common/WantedTypes.h"

#include "formats/TypeNames.h"

namespace {

QByteArray EightBit(const QString &text)
{
    return text.toUpper().toLatin1();
}

} // namespace

WantedTypes::WantedTypes(const QList<USERHEADER> &scanList)
{
    for (const USERHEADER &h : scanList) {
        if (!h.Enabled)
            continue;
        m_types.insert(EightBit(TypeNames::Short(h.TypeName)));
    }
}

bool WantedTypes::IsWantedFile(const QString &name) const
{
    qsizetype end = name.indexOf(QChar(0));
    if (end < 0)
        end = name.size();
    const QString text = name.left(qMin<qsizetype>(end, 255));
    // The last dot decides: "a.tar.gz" is looked up as "gz".
    const qsizetype dot = text.lastIndexOf(QLatin1Char('.'));
    if (dot < 0)
        return false;
    return IsWantedType(text.mid(dot + 1));
}

bool WantedTypes::IsWantedType(const QString &extension) const
{
    return m_types.contains(EightBit(TypeNames::ForExtension(extension)));
}
