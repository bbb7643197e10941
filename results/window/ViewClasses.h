#pragma once

// The item-view classes of the results window (results/views/) and its
// cover flow.

#include "results/views/MyLeftTreeWidget.h"
#include "results/views/MyListWidget.h"
#include "results/views/MyRightTreeWidget.h"

// The cover flow (registered as WindowSlot::CoverFlow).
#include "results/views/PictureFlow.h"
