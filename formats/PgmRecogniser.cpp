#include "formats/PgmRecogniser.h"

#include "formats/ParserHelpers.h"
#include "formats/HeaderWindow.h"
#include "formats/tagNTDIR.h"

namespace {

constexpr int kMaxDimension = 9999;
// Digits read of one header number: more than any real greymap needs.
constexpr int kMaxDigits = 9;

bool IsSpace(quint8 b)
{
    return b == ' ' || b == '\t' || b == '\n' || b == '\r' || b == '\v' || b == '\f';
}

// Reads the header's numbers from the window, one after the other.
class HeaderText
{
public:
    explicit HeaderText(const ByteCursor &c) : m_c(c) {}

    // The next decimal number, behind blanks and comment lines; false when
    // the window ends first or something else stands there.
    bool Number(quint64 &out)
    {
        SkipBlanksAndComments();
        quint8 b = 0;
        int digits = 0;
        out = 0;
        while (m_c.U8(m_pos, b) && b >= '0' && b <= '9') {
            if (++digits > kMaxDigits)
                return false;
            out = out * 10 + quint64(b - '0');
            ++m_pos;
        }
        return digits > 0 && m_c.U8(m_pos, b) && IsSpace(b);
    }
    // The single blank that ends the header; the position behind it.
    qint64 End() const { return m_pos + 1; }
    void Seek(qint64 pos) { m_pos = pos; }

private:
    void SkipBlanksAndComments()
    {
        quint8 b = 0;
        while (m_c.U8(m_pos, b)) {
            if (IsSpace(b)) {
                ++m_pos;
            } else if (b == '#') {
                while (m_c.U8(m_pos, b) && b != '\n' && b != '\r')
                    ++m_pos;
            } else {
                return;
            }
        }
    }

    const ByteCursor &m_c;
    qint64 m_pos = 0;
};

} // namespace

bool PgmRecogniser::GetPgmFileSize(const ParserContext &ctx, tagNTDIR *record, char *)
{
    HeaderWindow head(ctx);
    if (!head.Open(record))
        return false;
    const ByteCursor &c = head.Cursor();
    quint8 third = 0;
    if (!c.Matches(0, "P5", 2) || !c.U8(2, third) || !IsSpace(third))
        return false;
    // A header that does not read as three numbers is still a greymap's
    // start, but of no size the scan can use.
    HeaderText text(c);
    text.Seek(2);
    quint64 width = 0, height = 0, maxGrey = 0;
    if (!text.Number(width) || !text.Number(height) || !text.Number(maxGrey) || width == 0 || height == 0
        || maxGrey == 0 || maxGrey > 65535)
        return true;
    // Each at most nine digits: the product stays inside 64 bits.
    const quint64 size = quint64(text.End()) + width * height * (maxGrey > 255 ? 2 : 1);
    record->Size = size;
    record->Preview1Length = quint32(size);
    if (width <= kMaxDimension && height <= kMaxDimension && ctx.infoText)
        ParserHelpers::AppendDimensionText(*ctx.infoText, int(width), int(height));
    return true;
}
