#pragma once

#include <QString>

#include <functional>

class QWidget;
class TaskWindow;

// The places where windows of later parts of the program plug in.
enum class WindowSlot {
    CreateImage,      // the start window's "Create Image" task
    ResumeRecovery,   // the start window's "Resume Recovery" task
    Preferences,      // Preferences, from the start and the results window
    AdvancedSettings, // Advanced Settings of the file types
    CoverFlow,        // the cover-flow view of the results window (a PictureFlow)
    UpdatePreferences, // the Update page of the Preferences window (a page widget)
};

// Windows register with the start window and the results window here, by
// the place that opens them, never by being found at build time. A window
// registers a factory once, from its own source file:
//
//     namespace {
//     const bool registered = WindowRegistry::Register(
//         WindowSlot::CreateImage, [](QWidget *parent) { return new CreateImageWindow(parent); });
//     }
//
// Every object file of the layers is linked into the program, so such a
// registration runs before main. A place without a window is reported to
// the user as not available (ShowNotAvailable).
class WindowRegistry
{
public:
    using Factory = std::function<QWidget *(QWidget *parent)>;

    // Sets (or, with an empty factory, removes) the factory of a place;
    // returns true, for use in a static initialiser. A window made before
    // stays the program's window of that place until it is destroyed.
    static bool Register(WindowSlot slot, Factory factory);
    static bool Has(WindowSlot slot);
    // A new widget of the place with the given parent; null without a factory.
    static QWidget *Create(WindowSlot slot, QWidget *parent);
    // The program's one window of the place (a TaskWindow without parent),
    // made on first request; null without a factory or when the factory
    // made no TaskWindow.
    static TaskWindow *Window(WindowSlot slot);
    // The program's window of the place put on its first page (ResetPage)
    // and shown over the window of parent, whole on its screen; without one
    // the user is told so (ShowNotAvailable, modal to parent) and null is
    // returned.
    static TaskWindow *ShowFirstPage(WindowSlot slot, QWidget *parent);

    // "<what> is not available in this version.", what the place offers.
    static QString NotAvailableText(WindowSlot slot);
    // Tells the user so in an information box (modal to parent).
    static void ShowNotAvailable(WindowSlot slot, QWidget *parent);
};
