#pragma once

#include "formats/USERHEADER.h"

#include <QList>
#include <QString>

// Reads the source table of the built-in file types (resources/HeaderTable.txt)
// into header records, in table order. One row a line:
//
//   type id | group | enabled | offset | signature | type name | descriptive name
//
// with group photo, audio or video, the signature as hexadecimal byte pairs and
// "quoted text" in any mix. Blank lines and lines starting with '#' are skipped.
// Every row must describe a built-in type (id 0 to 109) whose signature lies
// inside the 512-byte unit; a bad row fails the whole table with its line number.
class HeaderTableSource
{
public:
    static bool Parse(const QString &text, QList<USERHEADER> *out, QString *error);

    // The ids from 0 to 109 that have no row, in ascending order.
    static QList<int> MissingBuiltInIds(const QList<USERHEADER> &rows);
};
