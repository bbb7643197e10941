#pragma once

#include "recover/SaveProgress.h"

#include <atomic>

// What a saver reports, for a save nobody watches (a preview's copy of a
// find): nothing is shown, and the save stops only when the given flag is
// raised (never without one). Whether a file had sectors that could not be
// read is kept for the one who made the copy.
class QuietSaveProgress : public SaveProgress
{
public:
    explicit QuietSaveProgress(const std::atomic<bool> *stop = nullptr) : m_stop(stop) {}

    bool Stopped() const override { return m_stop && m_stop->load(); }
    void FileNamed(const QString &) override {}
    void FileStarted() override {}
    void Progress(int) override {}
    void FileFinished(tagNTDIR &, quint64) override {}
    void ExtraFileSaved(SaveOutcome) override {}
    // Only sectors that could not be read count here: a copy the device or
    // the scan cut, or whose own bytes show its end missing, was read whole.
    void FileDamaged(const DamagedFile &file) override
    {
        m_damaged = m_damaged || file.BadSectors > 0 || file.MostlyUnread;
    }

    bool Damaged() const { return m_damaged; }

private:
    const std::atomic<bool> *m_stop;
    bool m_damaged = false;
};
