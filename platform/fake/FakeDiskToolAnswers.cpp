/*
 * Turns text into lines, dropping the empty one a final newline leaves.
 */
#include "platform/fake/FakeDiskToolAnswers.h"

QStringList FakeDiskToolAnswers::Lines(const QString &text)
{
    QStringList lines = text.split(QLatin1Char('\n'));
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}
