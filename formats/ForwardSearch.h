#pragma once

#include "formats/ParserContext.h"
#include "formats/SectorWindow.h"

#include <QByteArray>
#include <QtGlobal>

// Finds a byte pattern in the found file, forward from a file position,
// reading the file a window of kWindowBytes at a time (memmem within each,
// the windows overlapping by the pattern's length less one), never past a
// limit and never past the end of the device.
class ForwardSearch
{
public:
    static constexpr quint64 kWindowBytes = quint64(64) << 10;

    explicit ForwardSearch(const ParserContext &ctx) : m_ctx(ctx), m_win(ctx) {}

    // The first position `at` >= `from` where the whole pattern lies before
    // `limit`; false when there is none, the device ends first, a read fails
    // or a stop is requested.
    bool Find(quint64 from, quint64 limit, const QByteArray &pattern, quint64 &at);

private:
    const ParserContext &m_ctx;
    SectorWindow m_win;
};
