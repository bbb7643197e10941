#pragma once

#include <QByteArray>
#include <QtGlobal>

// The capture-date text of a find in one pointer of the record: a find
// without one (most finds of a walk) holds no memory for it, and one with a
// text holds a single block of its own bytes. A plain value like the
// QByteArray it stands for: a copy is a copy of the bytes (never shared), and
// every length and byte, zeros included, is kept as given.
class CaptureDateText
{
public:
    CaptureDateText() = default;
    CaptureDateText(const QByteArray &text) { Assign(text.constData(), text.size()); }
    CaptureDateText(const CaptureDateText &other) { Assign(other.constData(), other.size()); }
    CaptureDateText(CaptureDateText &&other) noexcept : m_block(other.m_block) { other.m_block = nullptr; }
    ~CaptureDateText() { clear(); }

    CaptureDateText &operator=(const CaptureDateText &other);
    CaptureDateText &operator=(CaptureDateText &&other) noexcept;
    CaptureDateText &operator=(const QByteArray &text);

    bool isEmpty() const { return m_block == nullptr; }
    qsizetype size() const;
    // The bytes (size() of them, then a zero); "" when empty.
    const char *constData() const { return m_block ? m_block + kHeader : ""; }
    void clear();

    QByteArray toByteArray() const { return m_block ? QByteArray(constData(), size()) : QByteArray(); }
    // Read wherever the QByteArray it stands for was read.
    operator QByteArray() const { return toByteArray(); }

    friend bool operator==(const CaptureDateText &a, const CaptureDateText &b) { return a.Equals(b.constData(), b.size()); }
    friend bool operator!=(const CaptureDateText &a, const CaptureDateText &b) { return !(a == b); }
    friend bool operator==(const CaptureDateText &a, const QByteArray &b) { return a.Equals(b.constData(), b.size()); }
    friend bool operator!=(const CaptureDateText &a, const QByteArray &b) { return !(a == b); }
    friend bool operator==(const QByteArray &a, const CaptureDateText &b) { return b == a; }
    friend bool operator!=(const QByteArray &a, const CaptureDateText &b) { return !(b == a); }

private:
    static constexpr size_t kHeader = sizeof(qsizetype);
    void Assign(const char *bytes, qsizetype size);
    bool Equals(const char *bytes, qsizetype size) const;

    // Null: no text. Else the length (a qsizetype), the bytes and a zero.
    char *m_block = nullptr;
};
