/*
 * Registers a factory for the window's cover flow while static objects are initialised, and hands
 * key events from both entry points to PictureFlow.
 */
#include "results/views/Browser.h"

#include "widgets/WindowRegistry.h"

namespace {
const bool browserRegistered =
    WindowRegistry::Register(WindowSlot::CoverFlow, [](QWidget *parent) { return new Browser(parent); });
} // namespace

Browser::Browser(QWidget *parent)
    : PictureFlow(parent)
{
}

void Browser::KeyPressSlot(QKeyEvent *event)
{
    PictureFlow::keyPressEvent(event);
}

void Browser::keyPressEvent(QKeyEvent *event)
{
    PictureFlow::keyPressEvent(event);
}
