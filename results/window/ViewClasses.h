#pragma once

// The item-view classes of the results window (results/views/) and its
// cover flow.

#include "results/views/MyLeftTreeWidget.h"
#include "results/views/MyListWidget.h"
#include "results/views/MyRightTreeWidget.h"

// The cover flow: a SlideStrip, the preview code's own when one is
// registered (WindowSlot::CoverFlow), else the views' plain strip.
#include "results/views/SlideStrip.h"
