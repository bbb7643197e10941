#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// Finds the signature of a file type from sample files: the longest byte
// sequence (3 to 8 bytes, not all zero) that at least 70 percent of the
// samples share at one place within their first 16 bytes.
class SampleSignature
{
public:
    static constexpr int MinSamples = 10;
    static constexpr int HeadBytes = 16;
    static constexpr qint64 MinSampleBytes = 256;

    struct Found
    {
        QByteArray Bytes;
        int Offset = 0;
    };

    // The first 16 bytes of every sample that can be read, in order.
    static QList<QByteArray> ReadHeads(const QStringList &paths);
    static std::optional<Found> Search(const QList<QByteArray> &heads);

    // Whether two files hold the same bytes. Compared here, block by block;
    // a file that cannot be read is never the same as another.
    static bool SameContent(const QString &a, const QString &b);

    // What one "+" action accepts of the chosen files, and why it left others.
    struct Choice
    {
        QStringList Accepted;
        bool ExtensionMismatch = false;
        bool AlreadyListed = false;
        bool TooSmall = false;
        bool Bundle = false; // never set on Linux: there are no bundles
    };
    static Choice Filter(const QStringList &listed, const QStringList &chosen);
};
