/*
 * Keeps one search mark per needle and direction, added on first request; adding can move the
 * vector, so references from earlier Mark calls become invalid.
 */
#include "formats/ParserState.h"

ParserState::SearchMark &ParserState::Mark(const QByteArray &needle, bool backward)
{
    for (SearchMark &mark : m_marks)
        if (mark.Backward == backward && mark.Needle == needle)
            return mark;
    SearchMark mark;
    mark.Needle = needle;
    mark.Backward = backward;
    mark.Found = ~quint64(0);
    m_marks.push_back(mark);
    return m_marks.back();
}

void ParserState::Clear()
{
    m_slots.clear();
    m_marks.clear();
}
