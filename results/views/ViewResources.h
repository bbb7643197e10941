#pragma once

// The pictures of the results views are compiled into the static library,
// whose resource registration the linker may drop; Ensure() registers them
// (once). The views call it before they load a picture.
class ViewResources
{
public:
    static void Ensure();
};
