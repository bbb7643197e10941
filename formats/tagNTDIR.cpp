/*
 * Trims a date text before a record keeps it: "2024\0xyz" is stored as "2024".
 */
#include "formats/tagNTDIR.h"

void tagNTDIR::SetDateText(const QByteArray &text)
{
    QByteArray cut = text.left(MaxDateTextBytes);
    const qsizetype zero = cut.indexOf('\0');
    if (zero >= 0)
        cut.truncate(zero);
    DateText = cut;
}
