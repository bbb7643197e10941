/*
 * Loads a named answer file from the test source tree, decodes it as UTF-8 and returns its lines.
 */
#pragma once

#include <QFile>
#include <QString>
#include <QStringList>
#include "PhotoTestPaths.h"

// Tool answers kept as text beside the tests (tests/device/answers/).
inline QStringList AnswerLines(const QString &name)
{
    QFile file(QStringLiteral(PHOTO_TEST_SOURCE_DIR "/device/answers/") + name);
    if (!file.open(QIODevice::ReadOnly))
        return {QStringLiteral("missing answer file ") + name};
    QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
    // A closing newline makes split give an empty last piece; "a\nb\n" must yield two lines.
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}
