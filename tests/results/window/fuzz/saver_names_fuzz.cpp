// libFuzzer target: the names the saver gives files. Whatever name a disk
// holds, the sanitised name and every retry name stay one harmless name:
// not empty, not "." or "..", no '/', NUL or control character, at most 255
// bytes, and a retry never equals the name it replaces.
#include "results/model/NameSanitizer.h"
#include "recover/RecoveredFile.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

void Check(const QString &name, const char *what)
{
    const QByteArray bytes = name.toUtf8();
    bool bad = name.isEmpty() || name == QLatin1String(".") || name == QLatin1String("..") || bytes.size() > 255;
    for (QChar c : name)
        bad = bad || c == QLatin1Char('/') || c.unicode() < 0x20 || c.unicode() == 0x7F;
    if (bad) {
        std::fprintf(stderr, "saver_names_fuzz: bad %s name \"%s\"\n", what, bytes.constData());
        std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 2)
        return 0;
    const int attempt = 1 + data[0] % 8;
    const size_t split = 1 + data[1] % (size - 1);
    const QString name = QString::fromUtf8(reinterpret_cast<const char *>(data + 2), qsizetype(split - 1));
    // The saver numbers a retry with the find's sector, a decimal, or with
    // nothing; the bytes behind the name choose which.
    quint64 sector = 0;
    for (size_t i = 1 + split; i < size && i < 9 + split; ++i)
        sector = (sector << 8) | data[i];
    const QString number = size > 1 + split ? QString::number(sector) : QString();
    const QString clean = NameSanitizer::Sanitize(name, QStringLiteral("0"));
    Check(clean, "sanitised");
    const QString retry = RecoveredFile::NumberedName(clean, number, attempt);
    Check(retry, "retry");
    if (retry == clean) {
        std::fprintf(stderr, "saver_names_fuzz: the retry of \"%s\" is the same name\n", qPrintable(clean));
        std::abort();
    }
    return 0;
}
