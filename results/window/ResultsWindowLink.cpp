/*
 * Keeps one program-wide link pointer; Install() replaces it without deleting the previous link.
 */
#include "results/window/ResultsWindowLink.h"

namespace {
ResultsWindowLink *g_installedLink = nullptr;
}

ResultsWindowLink *ResultsWindowLink::Installed()
{
    return g_installedLink;
}

void ResultsWindowLink::Install(ResultsWindowLink *link)
{
    g_installedLink = link;
}
