/*
 * Registers the results resources on the first Ensure() call; AppResources::Ensure() runs on every
 * call.
 */
#include "results/window/ResultsResources.h"

#include "widgets/AppResources.h"

#include <QtGlobal>

static void RegisterResultsImages()
{
    Q_INIT_RESOURCE(results);
}

void ResultsResources::Ensure()
{
    static const bool done = (RegisterResultsImages(), true);
    Q_UNUSED(done);
    AppResources::Ensure();
}
