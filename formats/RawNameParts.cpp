/*
 * Gathers the pieces of a find's name and joins them into one text. Maker and model share one
 * fixed buffer, so the maker has to be taken before the model, which is appended at the current
 * length. Date and size are kept unchecked until Compose appends what it has.
 */
#include "formats/RawNameParts.h"

#include "formats/ParserHelpers.h"

#include <cstring>

namespace {
// A stored text's length up to and with its first zero byte: a value padded
// with zeros behind its terminator must not hide what is appended to it.
int UpToTerminator(const QByteArray &value)
{
    const int zero = int(value.indexOf('\0'));
    return zero < 0 ? int(value.size()) : zero + 1;
}
} // namespace

void RawNameParts::TakeMaker(const QByteArray &value)
{
    if (value.size() < 1 || value.size() > kTextBytes)
        return;
    const int b = UpToTerminator(value);
    // The count b includes the terminator, whose place the blank takes: "ABC\0" gives b = 4, three
    // bytes copied and a length of 4, where the model is joined on.
    std::memcpy(m_text, value.constData(), size_t(b - 1));
    m_text[b - 1] = ' ';
    m_length = b;
    m_taken = true;
}

void RawNameParts::TakeModel(const QByteArray &value)
{
    const int m = UpToTerminator(value);
    // A refused model leaves the maker text as it was.
    if (m < 1 || m_length + m > kTextBytes - 1)
        return;
    std::memcpy(m_text + m_length, value.constData(), size_t(m));
    m_length += m;
    m_taken = true;
}

void RawNameParts::SetText(const QByteArray &value)
{
    const int b = int(value.size());
    if (b < 1 || b > kTextBytes)
        return;
    std::memset(m_text, 0, sizeof m_text);
    std::memcpy(m_text, value.constData(), size_t(b));
    m_length = b;
    m_taken = true;
}

void RawNameParts::SetDate(const QByteArray &value)
{
    m_date = value;
    m_haveDate = true;
}

void RawNameParts::SetSize(qint64 width, qint64 height)
{
    m_width = width;
    m_height = height;
}

QByteArray RawNameParts::Text() const
{
    // The length bounds the search, as a full 128-byte text may hold no zero.
    const int n = int(qstrnlen(m_text, size_t(m_length)));
    return QByteArray(m_text, n);
}

bool RawNameParts::TextStartsWith(const char *prefix) const
{
    const size_t n = std::strlen(prefix);
    return n <= size_t(m_length) && std::memcmp(m_text, prefix, n) == 0;
}

void RawNameParts::Compose(QString &info, tagNTDIR *record, bool emptyFirst) const
{
    if (emptyFirst)
        info.clear();
    if (m_haveDate)
        ParserHelpers::AppendCaptureDateText(info, record, m_date);
    if (m_taken)
        info += QString::fromLatin1(Text());
    // Checked as 64-bit values, before the narrowing to int.
    if (m_width >= 1 && m_width <= kMaxDimension && m_height >= 1 && m_height <= kMaxDimension)
        ParserHelpers::AppendDimensionText(info, int(m_width), int(m_height));
}
