/*
 * Loads a file's leading sectors so header fields can be read.
 */
#include "formats/HeaderWindow.h"

#include "formats/tagNTDIR.h"

bool HeaderWindow::Open(tagNTDIR *record, quint64 sectors)
{
    if (!record)
        return false;
    *record = tagNTDIR();
    // Checked after the reset, so a stop leaves no stale fields.
    if (m_ctx.Aborted())
        return false;
    return m_window.Load(0, sectors * m_ctx.sectorSize) > 0;
}
