#pragma once

#include <QAbstractSpinBox>

// A spin box of 64-bit values: sector units of disks beyond 8 TiB do not fit
// an int. Typing a value above the maximum is refused; a text below the
// minimum or an empty text stays in the box (cleanText) without becoming the
// value, for the caller to judge.
class LongSpinBox : public QAbstractSpinBox
{
    Q_OBJECT

public:
    explicit LongSpinBox(QWidget *parent = nullptr);

    qint64 Value() const { return m_value; }
    qint64 Minimum() const { return m_min; }
    qint64 Maximum() const { return m_max; }
    void SetRange(qint64 minimum, qint64 maximum);
    // The text in the box without blanks.
    QString CleanText() const;

    QValidator::State validate(QString &input, int &pos) const override;
    void fixup(QString &input) const override;
    void stepBy(int steps) override;

public slots:
    void SetValue(qint64 value);

signals:
    void ValueChanged(qint64 value);

protected:
    StepEnabled stepEnabled() const override;

private:
    void OnTextEdited(const QString &text);

    qint64 m_min = 0;
    qint64 m_max = 99;
    qint64 m_value = 0;
};
