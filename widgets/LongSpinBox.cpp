/*
 * Keeps a 64-bit value and the text of the line edit in step. Typed text goes through validate and
 * becomes the value only when it is acceptable, while SetValue, SetRange and stepping clamp the
 * number and rewrite the text. ValueChanged is emitted only when the stored value differs from
 * before.
 */
#include "widgets/LongSpinBox.h"

#include <QLineEdit>

LongSpinBox::LongSpinBox(QWidget *parent) : QAbstractSpinBox(parent)
{
    lineEdit()->setText(QString::number(m_value));
    connect(lineEdit(), &QLineEdit::textEdited, this, &LongSpinBox::OnTextEdited);
    setCorrectionMode(QAbstractSpinBox::CorrectToPreviousValue);
}

QString LongSpinBox::CleanText() const
{
    return lineEdit()->text().trimmed();
}

void LongSpinBox::SetRange(qint64 minimum, qint64 maximum)
{
    m_min = minimum;
    // qBound needs an ordered range, so a maximum below the minimum is raised to it: 5 and 2 give
    // 5 to 5.
    m_max = qMax(minimum, maximum);
    SetValue(qBound(m_min, m_value, m_max));
}

void LongSpinBox::SetValue(qint64 value)
{
    value = qBound(m_min, value, m_max);
    const QString text = QString::number(value);
    // Compared with the text, not m_value: the box may still hold an empty or too small text while
    // the value is unchanged.
    if (lineEdit()->text() != text)
        lineEdit()->setText(text);
    if (value == m_value)
        return;
    m_value = value;
    emit ValueChanged(value);
}

QValidator::State LongSpinBox::validate(QString &input, int &) const
{
    const QString t = input.trimmed();
    if (t.isEmpty())
        return QValidator::Intermediate;
    for (const QChar c : t)
        if (!c.isDigit())
            return QValidator::Invalid;
    bool ok = false;
    const qint64 v = t.toLongLong(&ok);
    if (!ok || v > m_max)
        return QValidator::Invalid;
    // With a range of 10 to 500, 5 may still grow into 50 and is Intermediate, while 501 is
    // refused above.
    return v < m_min ? QValidator::Intermediate : QValidator::Acceptable;
}

// A text below the minimum, or an empty one, stays in the box when it loses
// the focus: the caller judges it (and says why it is refused) rather than
// the box replacing it in silence.
void LongSpinBox::fixup(QString &) const
{
}

void LongSpinBox::OnTextEdited(const QString &text)
{
    QString t = text;
    int pos = 0;
    if (validate(t, pos) != QValidator::Acceptable)
        return;
    const qint64 v = t.trimmed().toLongLong();
    if (v != m_value) {
        m_value = v;
        emit ValueChanged(v);
    }
}

void LongSpinBox::stepBy(int steps)
{
    const qint64 room = steps > 0 ? m_max - m_value : m_value - m_min;
    // The step is cut to the room left before adding: at 95 with a maximum of 99, ten steps up
    // move by 4.
    const qint64 move = qMin<qint64>(qAbs(steps), room);
    SetValue(m_value + (steps > 0 ? move : -move));
    selectAll();
}

QAbstractSpinBox::StepEnabled LongSpinBox::stepEnabled() const
{
    StepEnabled e = StepNone;
    if (m_value > m_min)
        e |= StepDownEnabled;
    if (m_value < m_max)
        e |= StepUpEnabled;
    return e;
}
