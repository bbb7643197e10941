// libFuzzer target: the scan-information reader. Whatever the bytes, it
// reads the head and every entry without reading outside what it holds; an
// entry's name is at most 255 units and its text at most 32 bytes, and a
// file that reads as a scan never yields more entries than it says.
#include "recover/ScanInfoCodec.h"
#include "recover/ScanInfoReader.h"

#include <QFile>
#include <QTemporaryDir>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

// Starts the input with a valid header so that the fuzzer spends its time on
// the record, the state block and the entries.
QByteArray Input(const uint8_t *data, size_t size)
{
    QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    if (!bytes.isEmpty() && (bytes[0] & 1))
        bytes.prepend(ScanInfoCodec::EncodeHeader(QStringLiteral("fuzz")));
    return bytes;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("scan"));
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return 0;
    f.write(Input(data, size));
    f.close();
    ScanInfoReader reader;
    if (!reader.Open(path))
        return 0;
    tagNTDIR r;
    quint32 n = 0;
    while (reader.Next(&r) == ScanInfoReader::Step::Entry) {
        ++n;
        if (r.Name.size() > 255 || r.DateText.size() > 32 || n > reader.Summary().EntryCount) {
            std::fprintf(stderr, "scan_info_fuzz: entry %u out of bounds\n", n);
            std::abort();
        }
    }
    return 0;
}
