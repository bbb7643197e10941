#include "app/update/UpdateHookup.h"

#include "app/ShippedFiles.h"
#include "device/GlobalApp.h"
#include "update/UpdateSignature.h"

#include <QCoreApplication>

namespace {

const UpdateContext *g_context = nullptr;

} // namespace

UpdateContext UpdateHookup::ProgramContext()
{
    if (g_context != nullptr)
        return *g_context;
    UpdateContext context;
    context.UpdateLink = ShippedFiles::ProductText(QStringLiteral("UpdateLink"));
    context.PublicKey = UpdateSignature::DecodePublicKey(ShippedFiles::ProductText(QStringLiteral("UpdatePublicKey")));
    context.ApplicationDir = QCoreApplication::applicationDirPath();
    context.Fs = MakeSystemInstallTreeFs();
    context.Today = [] { return QDate::currentDate(); };
    context.QuitProgram = [] { GlobalApp::Instance().CleanUpAndQuit(); };
    return context;
}

void UpdateHookup::SetProgramContext(const UpdateContext *context)
{
    g_context = context;
}
