/*
 * Stores a byte text behind one pointer, as a malloc'd block that starts with its own length.
 * Assign builds that block and the other methods read it or free it; Assign neither frees nor
 * resets an earlier block, so an object that may already hold one goes through clear() first.
 */
#include "formats/CaptureDateText.h"

#include <cstdlib>
#include <cstring>
#include <new>
#include <utility>

CaptureDateText &CaptureDateText::operator=(const CaptureDateText &other)
{
    if (this != &other) {
        clear();
        Assign(other.constData(), other.size());
    }
    return *this;
}

CaptureDateText &CaptureDateText::operator=(CaptureDateText &&other) noexcept
{
    // Without this test a self-move would free the block and then take over null, losing the text.
    if (this != &other) {
        clear();
        m_block = other.m_block;
        other.m_block = nullptr;
    }
    return *this;
}

CaptureDateText &CaptureDateText::operator=(const QByteArray &text)
{
    // The text may be this one's own bytes (read through toByteArray): the
    // new block is made before the old one goes.
    CaptureDateText copy(text);
    return *this = std::move(copy);
}

void CaptureDateText::clear()
{
    std::free(m_block);
    m_block = nullptr;
}

qsizetype CaptureDateText::size() const
{
    if (!m_block)
        return 0;
    qsizetype size = 0;
    std::memcpy(&size, m_block, sizeof size);
    return size;
}

void CaptureDateText::Assign(const char *bytes, qsizetype size)
{
    // An empty text stays null and allocates nothing, which is what isEmpty() relies on.
    if (size <= 0)
        return;
    auto *block = static_cast<char *>(std::malloc(kHeader + size_t(size) + 1));
    if (!block)
        throw std::bad_alloc();
    std::memcpy(block, &size, sizeof size);
    std::memcpy(block + kHeader, bytes, size_t(size));
    block[kHeader + size_t(size)] = '\0';
    m_block = block;
}

bool CaptureDateText::Equals(const char *bytes, qsizetype size) const
{
    // Sizes are compared first, so memcmp never reads past the shorter text and is skipped for two
    // empty ones.
    return this->size() == size && (size == 0 || std::memcmp(constData(), bytes, size_t(size)) == 0);
}
