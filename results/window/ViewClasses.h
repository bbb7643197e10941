#pragma once

// The item-view classes of the results window. They are built in
// results/views/; until that folder is part of the build, plain stand-ins keep
// the window usable.

#if __has_include("results/views/MyLeftTreeWidget.h")
#include "results/views/MyLeftTreeWidget.h"
#include "results/views/MyListWidget.h"
#include "results/views/MyRightTreeWidget.h"
#define PHOTO_HAVE_RESULT_VIEWS 1
#else
#include <QListWidget>
#include <QTreeWidget>
class MyLeftTreeWidget : public QTreeWidget
{
public:
    using QTreeWidget::QTreeWidget;
};
class MyRightTreeWidget : public QTreeWidget
{
public:
    using QTreeWidget::QTreeWidget;
};
class MyListWidget : public QListWidget
{
public:
    using QListWidget::QListWidget;
};
#endif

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
