#pragma once

// The compiled-in images live in a static library, whose resource
// registration the linker may drop; Ensure() registers them (once).
class AppResources
{
public:
    static void Ensure();
};
