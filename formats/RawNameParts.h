#pragma once

#include <QByteArray>
#include <QString>
#include <QtGlobal>

struct tagNTDIR;

// The parts a camera-RAW find is named by: its capture date, the camera's
// maker and model text, and its picture size.
//
// The maker and model text is the camera's own bytes: the maker text (Make,
// or the description for some makers) without its terminator and with one
// blank behind it, then the model with its terminator, within 128 bytes. A
// maker text longer than 128 bytes is left out, and so is a model that would
// take the text past 127 bytes. Zeros that pad a value behind its
// terminator are not part of it.
class RawNameParts
{
public:
    static constexpr int kTextBytes = 128;
    static constexpr int kMaxDimension = 9999;

    // The maker text: a value of 1 to 128 bytes starts the text.
    void TakeMaker(const QByteArray &value);
    // The model: appended when the text stays within 127 bytes.
    void TakeModel(const QByteArray &value);
    // The whole text at once, as stored (terminator included).
    void SetText(const QByteArray &value);
    void SetDate(const QByteArray &value);
    void SetSize(qint64 width, qint64 height);

    // True once a maker or model value was taken.
    bool TextTaken() const { return m_taken; }
    // The text up to its first zero byte or its length, whichever comes first.
    QByteArray Text() const;
    // True when the text's first bytes are `prefix`.
    bool TextStartsWith(const char *prefix) const;
    bool HasDate() const { return m_haveDate; }

    // Names the find: with `emptyFirst` the text is emptied first; then the
    // date part (which also fills the record's DateText), the camera text and
    // the size part "(WxH)" when both are 1 to 9999 are appended.
    void Compose(QString &info, tagNTDIR *record, bool emptyFirst) const;

private:
    char m_text[kTextBytes] = {};
    int m_length = 0;
    bool m_taken = false;
    QByteArray m_date;
    bool m_haveDate = false;
    qint64 m_width = 0;
    qint64 m_height = 0;
};
