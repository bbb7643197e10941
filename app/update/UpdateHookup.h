#pragma once

#include "update/UpdateContext.h"

#include <functional>

// Where the update parts meet the running program: the update link and the
// signing key from the product property list, the program's own folder, the
// system's file layer, today's date and the orderly end of the program.
class UpdateHookup
{
public:
    static UpdateContext ProgramContext();
    // Tests put a context of their own in place (nullptr goes back); the
    // pointer is not owned.
    static void SetProgramContext(const UpdateContext *context);
    // How an installed update ends the program: the start window hands in
    // its own Quit. Without one the event loop ends.
    static void SetQuitProgram(std::function<void()> quit);
};
