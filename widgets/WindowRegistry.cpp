/*
 * Maps each slot to a factory and to the one window made from it. Window creates that window on
 * first request through Create and hands out the same one afterwards; ShowFirstPage builds on it
 * and falls back to a message. Create by itself makes a new widget at each call and records
 * nothing.
 */
#include "widgets/WindowRegistry.h"

#include "widgets/Look.h"
#include "widgets/TaskWindow.h"

#include <QCoreApplication>
#include <QMessageBox>
#include <QPointer>

#include <map>

namespace {

struct Registry
{
    std::map<WindowSlot, WindowRegistry::Factory> factories;
    // The registry does not own the windows. A QPointer turns null when its window is destroyed,
    // and the next request then makes a new one.
    std::map<WindowSlot, QPointer<TaskWindow>> windows;
};

// Built on first use: registrations run during static initialisation.
Registry &TheRegistry()
{
    static Registry registry;
    return registry;
}

QString Tr(const char *text)
{
    return QCoreApplication::translate("WindowRegistry", text);
}

} // namespace

bool WindowRegistry::Register(WindowSlot slot, Factory factory)
{
    Registry &r = TheRegistry();
    // An empty std::function tests false and would throw when called, so it is never stored; Has
    // and Create can take a found entry as usable.
    if (factory)
        r.factories[slot] = std::move(factory);
    else
        r.factories.erase(slot);
    return true;
}

bool WindowRegistry::Has(WindowSlot slot)
{
    return TheRegistry().factories.count(slot) != 0;
}

QWidget *WindowRegistry::Create(WindowSlot slot, QWidget *parent)
{
    Registry &r = TheRegistry();
    const auto it = r.factories.find(slot);
    return it == r.factories.end() ? nullptr : it->second(parent);
}

TaskWindow *WindowRegistry::Window(WindowSlot slot)
{
    Registry &r = TheRegistry();
    // A reference into the map, so the assignment below is what records the window.
    QPointer<TaskWindow> &window = r.windows[slot];
    if (!window) {
        QWidget *made = Create(slot, nullptr);
        window = qobject_cast<TaskWindow *>(made);
        // The factory may return a widget of another kind, such as a page. It has no parent to
        // delete it, so it is deleted here, and the slot stays empty. Deleting null does nothing.
        if (!window)
            delete made;
    }
    return window;
}

TaskWindow *WindowRegistry::ShowFirstPage(WindowSlot slot, QWidget *parent)
{
    TaskWindow *window = Window(slot);
    if (!window) {
        ShowNotAvailable(slot, parent);
        return nullptr;
    }
    // The page is reset and the window placed before it is shown, so the user does not see the
    // page it was left on or a jump.
    window->ResetPage();
    Look::CentreOver(window, parent);
    window->show();
    return window;
}

QString WindowRegistry::NotAvailableText(WindowSlot slot)
{
    switch (slot) {
    case WindowSlot::CreateImage: return Tr("Create Image is not available in this version.");
    case WindowSlot::ResumeRecovery: return Tr("Resume Recovery is not available in this version.");
    case WindowSlot::Preferences: return Tr("Preferences are not available in this version.");
    case WindowSlot::AdvancedSettings: return Tr("Advanced Settings are not available in this version.");
    case WindowSlot::CoverFlow: return Tr("Cover Flow is not available in this version.");
    case WindowSlot::UpdatePreferences: return Tr("Updates are not available in this version.");
    }
    // Reached only by a value that is none of the enumerators; the switch has no default, so
    // compilers can warn when a new slot lacks its text.
    return QString();
}

void WindowRegistry::ShowNotAvailable(WindowSlot slot, QWidget *parent)
{
    QMessageBox::information(parent, QString(), NotAvailableText(slot), QMessageBox::Ok);
}
