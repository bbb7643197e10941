#include "fs/common/WantedTypes.h"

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
        QString type = h.TypeName;
        for (const TwoNames &t : kTwoNames)
            if (type.toLatin1() == t.stored)
                type = QLatin1String(t.first);
        m_types.insert(EightBit(type));
    }
}

bool WantedTypes::IsWantedFile(const QString &name) const
{
    qsizetype end = name.indexOf(QChar(0));
    if (end < 0)
        end = name.size();
    const QString text = name.left(qMin<qsizetype>(end, 255));
    const qsizetype dot = text.lastIndexOf(QLatin1Char('.'));
    if (dot < 0)
        return false;
    return IsWantedType(text.mid(dot + 1));
}

bool WantedTypes::IsWantedType(const QString &extension) const
{
    QByteArray ext = EightBit(extension);
    for (const TwoNames &t : kTwoNames)
        if (ext == t.second)
            ext = t.first;
    return m_types.contains(ext);
}
