/*
 * Matches a unit against the signature index, then compares the type keys of the matching records
 * with the extension's key. The constructor computes one key per index record, in index order, so
 * a match number indexes m_keys directly.
 */
#include "fs/common/TypeSignatureProbe.h"

#include "formats/TypeNames.h"

#include <algorithm>

QByteArray TypeSignatureProbe::TypeKey(const QString &typeNameOrExtension)
{
    return TypeNames::ForExtension(TypeNames::Short(typeNameOrExtension.toUpper())).toLatin1();
}

TypeSignatureProbe::TypeSignatureProbe(const QList<USERHEADER> &scanList) : m_index(scanList)
{
    m_keys.reserve(size_t(m_index.RecordCount()));
    for (int i = 0; i < m_index.RecordCount(); ++i)
        m_keys.push_back(TypeKey(m_index.Record(i).TypeName));
}

bool TypeSignatureProbe::Knows(const QString &extension) const
{
    const QByteArray key = TypeKey(extension);
    return !key.isEmpty() && std::find(m_keys.begin(), m_keys.end(), key) != m_keys.end();
}

bool TypeSignatureProbe::Fits(const QString &extension, const unsigned char *unit) const
{
    if (!unit || m_index.IsEmpty())
        return false;
    const QByteArray key = TypeKey(extension);
    std::vector<int> matches;
    m_index.Match(unit, &matches);
    // Several records may match the same bytes; one with the right key is enough.
    for (int i : matches)
        if (m_keys[size_t(i)] == key)
            return true;
    return false;
}
