#pragma once

#include "scan/ScanSettings.h"

#include <atomic>
#include <functional>

struct ResultStore;
struct ScanCounters;

// The parts of a scan session that the signature scanner and the re-parse of
// deleted photos work with, handed out by ScanSession::Parts(): they file
// into its store, count into its counters and read its settings, without
// knowing the session itself (which makes them). The references live as long
// as the session.
struct ScanSessionParts
{
    ResultStore &Store;
    ScanCounters &Counters;
    // The session's settings as they are when asked (ScanSession::Settings).
    std::function<ScanSettings()> Settings;
    // The session's saved scan information state (ScanSession::ScanInfoInUse
    // and ScanSession::ScanInfoSaved).
    const std::atomic<bool> &ScanInfoInUse;
    const std::atomic<bool> &ScanInfoSaved;
    // Reads the identity of the session's medium as a scan of it begins
    // (ScanSession::TakeMediumIdentity), on the scan's thread.
    std::function<void()> TakeMediumIdentity;
};
