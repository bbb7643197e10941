/*
 * Registers the compiled-in images on the first call; later calls do nothing.
 */
#include "widgets/AppResources.h"

#include <QtGlobal>

// Kept outside any namespace, because Q_INIT_RESOURCE does not work inside one.
static void RegisterImages()
{
    Q_INIT_RESOURCE(images);
}

void AppResources::Ensure()
{
    static const bool done = (RegisterImages(), true);
    Q_UNUSED(done);
}
