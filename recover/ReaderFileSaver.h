#pragma once

// The saver of the finds of a file-system reader (FAT, exFAT, NTFS): the
// file's bytes come through the reader that made the scan, in file order
// (cluster chains, run lists, compressed units, resident data), and the
// file gets the modification date its file system recorded (a find by
// content, which has none, its capture date).

#include "recover/SaveOutcome.h"
#include "recover/SaveProgress.h"
#include "recover/SavedFileCheck.h"
#include "recover/SavedFileDates.h"
#include "scan/FoundFileSource.h"

#include <QString>

class DestinationFs;
class SourceReader;
struct tagNTDIR;

class ReaderFileSaver
{
public:
    struct Options
    {
        SavedFileDates::DateWords Dates = SavedFileDates::DateWords::Dos;
        // FAT and exFAT: a name that contains ".DS_Store" is not saved.
        bool SkipFinderFiles = false;
    };

    // reader: the source device, for the embedded previews of deleted files
    // and finds by content.
    ReaderFileSaver(SaveProgress &progress, DestinationFs &fs, int folder, const FoundFileSource &files,
                    const SourceReader &reader, Options options);

    // One find: made under its name (a taken name gets the entry id),
    // written whole, dated; then its embedded previews.
    SaveOutcome Save(tagNTDIR &record);

    // What a read of the entry came to, as the save says it (Name and Folder
    // left empty): the reader's marks, what the read met (report), the bytes
    // handed over, and what they show (check, fed those bytes; null: not
    // looked at). One judgement for the save and for a listing of the finds.
    static DamagedFile Judge(const tagNTDIR &record, const FoundFileSource::ReadReport &report, quint64 written,
                             const SavedFileCheck *check);

private:
    QString PrepareName(const tagNTDIR &record) const;
    void WritePreviews(const tagNTDIR &record, const QString &name);

    SaveProgress &m_progress;
    DestinationFs &m_fs;
    int m_folder;
    const FoundFileSource &m_files;
    const SourceReader &m_reader;
    Options m_options;
};
