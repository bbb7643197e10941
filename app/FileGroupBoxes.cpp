/*
 * Carries file-group choices from a box into the two header lists, and from a tally back onto the
 * boxes.
 */
#include "app/FileGroupBoxes.h"

#include "results/window/GlobalApp.h"

#include <QCheckBox>

void FileGroupBoxes::SetGroupEnabled(GlobalApp &app, HeaderGroup group, bool on)
{
    for (const std::shared_ptr<USERHEADER> &header : std::as_const(app.HeaderList)) {
        if (header->Group != group)
            continue;
        header->Enabled = on ? 1 : 0;
        for (const std::shared_ptr<USERHEADER> &row : std::as_const(app.CheckedHeaderList))
            if (row->TypeId == header->TypeId)
                row->Enabled = header->Enabled;
    }
}

void FileGroupBoxes::ShowTally(std::initializer_list<std::pair<QCheckBox *, Qt::CheckState>> boxes)
{
    for (auto [box, state] : boxes) {
        // Tristate stays on only for a partial tally; otherwise clicks would cycle through the
        // partial state.
        box->setTristate(state == Qt::PartiallyChecked);
        box->setCheckState(state);
    }
}
