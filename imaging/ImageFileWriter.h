#pragma once

#include <QString>
#include <QtGlobal>

// The image file being written: created new (or, when the user agreed,
// replacing an existing file), written in large pieces, flushed to the disk
// before it counts as complete, and removed again when the copy fails.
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

    // Creates path; replace allows an existing regular file to be truncated.
    virtual Result Create(const QString &path, bool replace);
    // Writes all of length bytes at the end of the file (short writes and
    // interrupted calls are continued).
    virtual Result Write(const void *data, quint64 length);
    // Cuts the file to its first length bytes; writing goes on from there.
    virtual Result TruncateTo(quint64 length);
    // Flushes the data to the disk and closes the file.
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
    quint64 m_written = 0;
    QString m_error;
};
