/*
 * A function-local static makes the registration run on the first call only.
 */
#include "results/views/ViewResources.h"

#include <QtGlobal>

static void RegisterViewImages()
{
    Q_INIT_RESOURCE(views);
}

void ViewResources::Ensure()
{
    static const bool done = (RegisterViewImages(), true);
    Q_UNUSED(done);
}
