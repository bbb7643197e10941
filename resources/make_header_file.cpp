// Build-time tool: turns the source table of the built-in file types into the
// header file of 321-byte records that the program loads at start-up.
//
//   make_header_file TABLE OUTPUT
//
// Fails (and writes nothing) when a row is malformed or a built-in type id
// from 0 to 109 has no row.

#include "scan/HeaderTableSource.h"
#include "formats/UserHeaderCodec.h"

#include <QFile>
#include <QSaveFile>
#include <QStringList>

#include <cstdio>

int main(int argc, char **argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: make_header_file TABLE OUTPUT\n");
        return 2;
    }
    QFile table(QString::fromLocal8Bit(argv[1]));
    if (!table.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "make_header_file: cannot read %s\n", argv[1]);
        return 1;
    }
    QList<USERHEADER> rows;
    QString error;
    if (!HeaderTableSource::Parse(QString::fromUtf8(table.readAll()), &rows, &error)) {
        std::fprintf(stderr, "%s: %s\n", argv[1], qPrintable(error));
        return 1;
    }
    const QList<int> missing = HeaderTableSource::MissingBuiltInIds(rows);
    if (!missing.isEmpty()) {
        QStringList ids;
        for (int id : missing)
            ids << QString::number(id);
        std::fprintf(stderr, "%s: no row for type ids %s\n", argv[1], qPrintable(ids.join(QLatin1Char(' '))));
        return 1;
    }
    QSaveFile out(QString::fromLocal8Bit(argv[2]));
    if (!out.open(QIODevice::WriteOnly)) {
        std::fprintf(stderr, "make_header_file: cannot write %s\n", argv[2]);
        return 1;
    }
    bool written = true;
    for (const USERHEADER &h : rows) {
        const QByteArray bytes = UserHeaderCodec::Encode(h);
        written = written && out.write(bytes) == bytes.size();
    }
    // commit() takes no notice when the last buffered bytes fail to be written.
    if (!written || !out.flush() || !out.commit()) {
        std::fprintf(stderr, "make_header_file: cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}
