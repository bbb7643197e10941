#pragma once

// Registers the compiled-in pictures of the results window (and the shared
// ones it uses) once; the static library's own registration may be dropped
// by the linker.
class ResultsResources
{
public:
    static void Ensure();
};
