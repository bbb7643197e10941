#include "fs/common/TypeSignatureProbe.h"

#include <algorithm>

namespace {

struct TwoNames
{
    const char *stored; // the type name in the header record
    const char *first;  // what it is taken as
    const char *second; // its other extension
};

constexpr TwoNames kTwoNames[] = {
    {"JPEG, JPG", "JPEG", "JPG"}, {"MPEG, MPG", "MPEG", "MPG"}, {"AIFF, AIF", "AIFF", "AIF"},
    {"MIDI, MID", "MIDI", "MID"}, {"TIFF, TIF", "TIFF", "TIF"},
};

} // namespace

QByteArray TypeSignatureProbe::TypeKey(const QString &typeNameOrExtension)
{
    QByteArray key = typeNameOrExtension.toUpper().toLatin1();
    for (const TwoNames &t : kTwoNames)
        if (key == t.stored || key == t.second)
            key = t.first;
    return key;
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
    for (int i : matches)
        if (m_keys[size_t(i)] == key)
            return true;
    return false;
}
