#pragma once

#include <QString>
#include <QtGlobal>

// The image file being written: created new, or, when the user agreed to
// replace an existing file, written to a new file in the same folder that
// takes the old one's name only when it is finished (the old file stays
// whole until then); written in large pieces, flushed to the disk before it
// counts as complete, and removed again when the copy fails.
// Tests replace the operations to stand for a full or failing disk.
class ImageFileWriter
{
public:
    enum class Result {
        Ok,
        Exists,   // the file is there and may not be replaced
        NoSpace,  // the destination is full (or over quota)
        Failed,   // cannot be created or written for another reason
    };

    ImageFileWriter() = default;
    virtual ~ImageFileWriter();
    ImageFileWriter(const ImageFileWriter &) = delete;
    ImageFileWriter &operator=(const ImageFileWriter &) = delete;

    // Creates path; replace allows an existing regular file to be replaced
    // once the copy is finished.
    virtual Result Create(const QString &path, bool replace);
    // Writes all of length bytes at the end of the file (short writes and
    // interrupted calls are continued).
    virtual Result Write(const void *data, quint64 length);
    // Cuts the file to its first length bytes; writing goes on from there.
    virtual Result TruncateTo(quint64 length);
    // Flushes the data to the disk and closes the file (a replacing copy
    // then takes the old file's name).
    virtual Result Finish();
    // Closes the file and removes it (a failed copy leaves nothing behind).
    virtual void Discard();

    bool IsOpen() const { return m_fd >= 0; }
    quint64 BytesWritten() const { return m_written; }
    // The system's error text of the last failure.
    const QString &ErrorText() const { return m_error; }

protected:
    Result Fail(int error);

private:
    int m_fd = -1;
    QString m_path;
    QString m_tempPath; // the new file of a replacing copy, until Finish
    quint64 m_written = 0;
    QString m_error;
};
