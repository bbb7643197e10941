/*
 * Builds the program's UpdateContext from a replacement set by SetProgramContext or else from the
 * system, and adds a quit action where there is none.
 */
#include "app/update/UpdateHookup.h"

#include "update/UpdateSignature.h"
#include "widgets/ShippedFiles.h"

#include <QCoreApplication>

namespace {

const UpdateContext *g_context = nullptr;
std::function<void()> g_quitProgram;

UpdateContext SystemContext()
{
    UpdateContext context;
    context.UpdateLink = ShippedFiles::ProductText(QStringLiteral("UpdateLink"));
    context.PublicKey = UpdateSignature::DecodePublicKey(ShippedFiles::ProductText(QStringLiteral("UpdatePublicKey")));
    context.ApplicationDir = QCoreApplication::applicationDirPath();
    context.Fs = MakeSystemInstallTreeFs();
    context.Today = [] { return QDate::currentDate(); };
    return context;
}

} // namespace

UpdateContext UpdateHookup::ProgramContext()
{
    // A copy, so that adding QuitProgram below leaves the replacement itself unchanged.
    UpdateContext context = g_context != nullptr ? *g_context : SystemContext();
    if (!context.QuitProgram) {
        // Reads g_quitProgram when it runs, so a later SetQuitProgram also reaches contexts
        // already handed out.
        context.QuitProgram = [] {
            if (g_quitProgram)
                g_quitProgram();
            else
                QCoreApplication::quit();
        };
    }
    return context;
}

void UpdateHookup::SetProgramContext(const UpdateContext *context)
{
    // Must stay valid while set: ProgramContext reads through it at each call.
    g_context = context;
}

void UpdateHookup::SetQuitProgram(std::function<void()> quit)
{
    g_quitProgram = std::move(quit);
}
