#pragma once

#include <QString>
#include <Qt>
#include <QtGlobal>

// One check state in its three numberings: entry states (1 checked, 2 partly,
// 3 unchecked), recorded view codes (1, 2, 0; as text in tree columns) and
// Qt's states on items.
namespace CheckCodes {

// Entry state to Qt; any value but 1 and 2 is unchecked.
inline Qt::CheckState FromEntryState(quint8 state)
{
    return state == 1 ? Qt::Checked : state == 2 ? Qt::PartiallyChecked : Qt::Unchecked;
}
// Entry state to the recorded code; any value but 1 and 2 gives 0.
inline int CodeFromEntryState(quint8 state)
{
    return state == 1 ? 1 : state == 2 ? 2 : 0;
}
inline quint8 EntryStateFromQt(Qt::CheckState state)
{
    return state == Qt::Checked ? 1 : state == Qt::PartiallyChecked ? 2 : 3;
}
inline int CodeFromQt(Qt::CheckState state)
{
    return state == Qt::Checked ? 1 : state == Qt::PartiallyChecked ? 2 : 0;
}
inline QString CodeText(Qt::CheckState state)
{
    return QString::number(CodeFromQt(state));
}
// A recorded code to Qt: 1 checked, 2 partly, 0 unchecked; false for any
// other code (the box is then left alone).
inline bool QtFromCode(qint64 code, Qt::CheckState *out)
{
    switch (code) {
    case 0:
        *out = Qt::Unchecked;
        return true;
    case 1:
        *out = Qt::Checked;
        return true;
    case 2:
        *out = Qt::PartiallyChecked;
        return true;
    default:
        return false;
    }
}

} // namespace CheckCodes
