#pragma once

#include "formats/SectorWindow.h"

struct tagNTDIR;

// The first sectors of a found file, for the recognisers that size a file
// from its header: Open clears the record, honours a stop request and reads
// the window; the cursor then reads the header's fields.
class HeaderWindow
{
public:
    explicit HeaderWindow(const ParserContext &ctx) : m_ctx(ctx), m_window(ctx) {}

    // False for a null record, a stop request or a window that reads nothing.
    bool Open(tagNTDIR *record, quint64 sectors = 2);
    const ByteCursor &Cursor() const { return m_window.Cursor(); }

private:
    const ParserContext &m_ctx;
    SectorWindow m_window;
};
