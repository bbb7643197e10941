#pragma once

#include "formats/USERHEADER.h"

#include <Qt>

#include <initializer_list>
#include <utility>

class GlobalApp;
class QCheckBox;

// The Photo, Audio and Video boxes of the drive and resume windows.
class FileGroupBoxes
{
public:
    // Switches the group's records of the master list on or off, and with
    // them every row of the scan list of the same type (a type may have more
    // than one signature row).
    static void SetGroupEnabled(GlobalApp &app, HeaderGroup group, bool on);

    // The advanced settings' tally of each group on its box, partly checked
    // where only some of its types are chosen. A state set here is no click,
    // so the groups are not switched again.
    static void ShowTally(std::initializer_list<std::pair<QCheckBox *, Qt::CheckState>> boxes);
};
