#pragma once

// The item-view classes of the results window (results/views/) and its
// cover flow.

#include "results/views/MyLeftTreeWidget.h"
#include "results/views/MyListWidget.h"
#include "results/views/MyRightTreeWidget.h"

// The cover-flow view belongs to the preview code; the views' plain strip of
// slides takes its place until that is part of the build.
#if __has_include("preview/Browser.h")
#include "preview/Browser.h"
#define PHOTO_HAVE_COVER_FLOW 1
#else
#include "results/views/SlideStrip.h"
class Browser : public SlideStrip
{
public:
    using SlideStrip::SlideStrip;
};
#endif
