/*
 * Loads a saved scan from disk in the order its fields were stored. Open checks that the path is a
 * regular file, decodes the header and the source record, reads the state block that the record
 * calls for, and takes the entry count. Next then hands out the entries one at a time. The
 * position in the open QFile is the one cursor, so a field read out of turn or with a wrong length
 * shifts everything after it. Failures go through Fail into the summary's State, which Next checks
 * before it reads.
 */
#include "recover/ScanInfoReader.h"

#include "device/ByteCursor.h"
#include "device/VolumeInfoCodec.h"
#include "recover/ScanInfoCodec.h"

#include <QtEndian>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A regular file, opened read-only without blocking (a FIFO or a device
// node would otherwise hang the caller); -1 for anything else. Its size
// goes to bytes.
int OpenRegularFile(const QString &path, QString *error, qint64 *bytes)
{
    const QByteArray name = path.toUtf8();
    const int fd = ::open(name.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        *error = QStringLiteral("Unable to open file containing scan information");
        return -1;
    }
    struct stat st {};
    // The check is made on the open descriptor, not on the path, so it describes the very file
    // that will be read even if the path is replaced meanwhile.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        *error = QStringLiteral("not a regular file");
        return -1;
    }
    *bytes = qint64(st.st_size);
    return fd;
}

QString NameFromUtf16(const QByteArray &bytes)
{
    const qsizetype units = bytes.size() / 2;
    QString name;
    name.reserve(units);
    for (qsizetype i = 0; i < units; ++i) {
        const char16_t u = qFromLittleEndian<quint16>(bytes.constData() + 2 * i);
        // The name ends at the first zero unit: the bytes 41 00 00 00 42 00 give "A". Next has
        // already consumed all the stored bytes, so stopping here does not disturb the file
        // position.
        if (u == 0)
            break;
        name.append(QChar(u));
    }
    return name;
}

} // namespace

QString ScanInfoSummary::SourceName() const
{
    return Source.DisplayName.isEmpty() ? Source.VolumeName : Source.DisplayName;
}

ScanInfoReader::ScanInfoReader() = default;
ScanInfoReader::~ScanInfoReader() = default;

bool ScanInfoReader::Fail(ScanInfoSummary::Status status, const QString &error)
{
    m_summary.State = status;
    m_summary.Error = error;
    return false;
}

bool ScanInfoReader::ReadExact(void *buffer, qint64 bytes)
{
    // A short read and the -1 of a failed one both differ from bytes and give false. A zero length
    // succeeds without touching the file.
    return bytes == 0 || m_file->read(static_cast<char *>(buffer), bytes) == bytes;
}

bool ScanInfoReader::ReadU32(quint32 *value)
{
    uchar b[4];
    if (!ReadExact(b, 4))
        return false;
    *value = qFromLittleEndian<quint32>(b);
    return true;
}

bool ScanInfoReader::ReadTable(quint64 bytes, QByteArray *out)
{
    // The size kept from the open: asking the file stats it again.
    const qint64 pos = m_file->pos();
    // The length is checked against what is left before anything is allocated. A damaged count of
    // 0xFFFFFFFF sectors of 4096 bytes would otherwise ask for almost 16 TiB. A position at or
    // past the end leaves zero, so the unsigned subtraction cannot wrap.
    const quint64 left = pos < m_fileBytes ? quint64(m_fileBytes - pos) : 0;
    if (bytes > left)
        return false;
    // The bound above matters here too, as a seek by itself does not show that the bytes exist. In
    // this mode out stays as it was, so the tables in the state remain empty.
    if (m_skipTables)
        return m_file->seek(m_file->pos() + qint64(bytes));
    out->resize(qsizetype(bytes));
    return ReadExact(out->data(), qint64(bytes));
}

bool ScanInfoReader::Open(const QString &path)
{
    return Open(path, false);
}

// Starts from a fresh summary and state, so a reader can be opened again. State stays at its
// default, Unreadable, until a step fails or the whole head has been read.
bool ScanInfoReader::Open(const QString &path, bool skipTables)
{
    m_skipTables = skipTables;
    m_summary = ScanInfoSummary();
    m_summary.Path = path;
    m_state = ScanReaderState();
    m_read = 0;
    QString error;
    m_fileBytes = 0;
    const int fd = OpenRegularFile(path, &error, &m_fileBytes);
    if (fd < 0)
        return Fail(ScanInfoSummary::Status::Unreadable, error);
    m_file = std::make_unique<QFile>();
    // With AutoCloseHandle the QFile closes the descriptor, but only once this open has succeeded.
    // When it fails, the descriptor still belongs to this function and is closed by hand.
    if (!m_file->open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return Fail(ScanInfoSummary::Status::Unreadable, m_file->errorString());
    }
    m_summary.FileBytes = m_fileBytes;

    const QByteArray header = m_file->read(ScanInfoCodec::HeaderSize);
    // A 100-byte file that begins with the signature is Damaged, while a full 160-byte header that
    // is refused is NotScanInfo.
    if (!ScanInfoCodec::DecodeHeader(header, &m_summary.SaveTime, &error)) {
        // Our signature in front of a header cut short: a damaged file of ours.
        const bool ours = header.size() < ScanInfoCodec::HeaderSize
                          && header.startsWith(QByteArray(ScanInfoCodec::Signature, ScanInfoCodec::SignatureBytes));
        return Fail(ours ? ScanInfoSummary::Status::Damaged : ScanInfoSummary::Status::NotScanInfo, error);
    }

    const QByteArray volume = m_file->read(VolumeInfoCodec::RecordSize);
    if (volume.size() != VolumeInfoCodec::RecordSize)
        return Fail(ScanInfoSummary::Status::Damaged, QStringLiteral("the file ends inside the source record"));
    if (!VolumeInfoCodec::Decode(volume, m_summary.Source, &error))
        return Fail(ScanInfoSummary::Status::Damaged, error);
    // Must be set before ReadState, which uses it to tell whether a state block follows. Next uses
    // it later to choose the entry layout.
    m_fileSystemForm = ScanInfoCodec::IsFileSystemForm(m_summary.Source);

    if (!ReadState())
        return false;
    // The count is taken as stored and not compared with the bytes left, because a file may hold
    // fewer entries than it says.
    if (!ReadU32(&m_summary.EntryCount))
        return Fail(ScanInfoSummary::Status::Damaged, QStringLiteral("the file ends before its entry count"));
    m_summary.State = ScanInfoSummary::Status::Ok;
    return true;
}

bool ScanInfoReader::ReadState()
{
    // The signature form stores no state block, so nothing is read here and the entry count comes
    // next in the file.
    if (!m_fileSystemForm) {
        m_state.SectorCount = m_summary.Source.SectorCount;
        return true;
    }
    if (ScanInfoCodec::HasSectorCount(m_summary.Source)) {
        uchar b[8];
        if (!ReadExact(b, 8))
            return Fail(ScanInfoSummary::Status::Damaged, QStringLiteral("the file ends inside the reader state"));
        m_state.SectorCount = qFromLittleEndian<quint64>(b);
    } else {
        m_state.SectorCount = m_summary.Source.SectorCount;
    }
    bool ok = false;
    switch (m_summary.Source.FsClass) {
    case FsClassCode::Fat:
        ok = ReadFatState();
        break;
    case FsClassCode::ExFat:
        ok = ReadExFatState();
        break;
    default:
        ok = ReadNtfsState();
        break;
    }
    // The class readers return plain false when bytes run out, and call Fail themselves for a bad
    // value. The general message is set only in the first case, so the more exact one is kept.
    if (!ok && m_summary.State != ScanInfoSummary::Status::Damaged)
        Fail(ScanInfoSummary::Status::Damaged, QStringLiteral("the reader state is cut short or not valid"));
    return ok;
}

bool ScanInfoReader::ReadFatState()
{
    FatReaderState &s = m_state.Fat;
    const quint64 ss = ScanInfoCodec::SectorSizeOf(m_summary.Source);
    if (!ReadU32(&s.FatSectors) || !ReadExact(&s.Kind, 1) || !ReadExact(&s.Mode, 1) || !ReadU32(&s.ClusterCount))
        return false;
    if (s.Kind > 2 || s.Mode > 2)
        return Fail(ScanInfoSummary::Status::Damaged, QStringLiteral("unknown FAT kind or mode"));
    if (!ReadTable(quint64(s.FatSectors) * ss, &s.Fat))
        return false;
    if (!ReadExact(&s.SectorsPerCluster, 1) || !ReadU32(&s.RootDirSectors) || !ReadU32(&s.ReservedSectors)
        || !ReadExact(&s.AbsoluteSectors, 1))
        return false;
    // Zero sectors per cluster is accepted only when AbsoluteSectors is set; the exFAT and NTFS
    // readers apply the same kind of rule.
    if (s.SectorsPerCluster == 0 && !s.AbsoluteSectors)
        return Fail(ScanInfoSummary::Status::Damaged, QStringLiteral("zero sectors per cluster"));
    return true;
}

bool ScanInfoReader::ReadExFatState()
{
    ExFatReaderState &s = m_state.ExFat;
    const quint64 ss = ScanInfoCodec::SectorSizeOf(m_summary.Source);
    if (!ReadU32(&s.SectorsPerCluster) || !ReadU32(&s.ClustersInUse) || !ReadExact(&s.BootState, 1)
        || !ReadExact(&s.Mode, 1) || !ReadU32(&s.FatLength) || !ReadU32(&s.RootCluster) || !ReadU32(&s.FatOffset)
        || !ReadU32(&s.ClusterCount))
        return false;
    if (s.Mode > 2)
        return Fail(ScanInfoSummary::Status::Damaged, QStringLiteral("unknown exFAT mode"));
    // Mode 2 has no table in the file. Reading one anyway would swallow the flag byte and the
    // entry count that follow.
    if (s.Mode != 2 && !ReadTable(quint64(s.FatLength) * ss, &s.Fat))
        return false;
    if (!ReadExact(&s.AbsoluteSectors, 1))
        return false;
    if (s.SectorsPerCluster == 0 && !s.AbsoluteSectors)
        return Fail(ScanInfoSummary::Status::Damaged, QStringLiteral("zero sectors per cluster"));
    return true;
}

bool ScanInfoReader::ReadNtfsState()
{
    NtfsReaderState &s = m_state.Ntfs;
    uchar head[4];
    uchar b8[8];
    if (!ReadExact(head, 4))
        return false;
    // Four bytes are stored but only the low two are used; the other two are read to keep the
    // position right.
    s.SectorsPerCluster = qFromLittleEndian<quint16>(head);
    if (!ReadExact(b8, 8))
        return false;
    s.MftSector = qFromLittleEndian<quint64>(b8);
    if (!ReadExact(b8, 8))
        return false;
    s.MirrorSector = qFromLittleEndian<quint64>(b8);
    quint32 runBytes = 0;
    uchar b2[2];
    if (!ReadU32(&s.RunCount) || !ReadU32(&runBytes) || !ReadExact(b2, 2) || !ReadU32(&s.LocationCount)
        || !ReadExact(&s.HasRunTable, 1))
        return false;
    s.FirstRecord = qFromLittleEndian<quint16>(b2);
    if (s.HasRunTable > 1)
        return Fail(ScanInfoSummary::Status::Damaged, QStringLiteral("unknown NTFS table flag"));
    if (s.HasRunTable) {
        // The run table's length is stored beside its count, and the two must agree: 3 runs need 3
        // x 14 = 42 bytes. When the flag is zero, the stored length is not looked at and the
        // location count alone gives the table's size.
        if (quint64(runBytes) != quint64(s.RunCount) * ScanInfoCodec::NtfsRunEntryBytes)
            return Fail(ScanInfoSummary::Status::Damaged, QStringLiteral("the MFT run table does not match its count"));
        if (!ReadTable(runBytes, &s.RunTable))
            return false;
    } else if (!ReadTable(quint64(s.LocationCount) * ScanInfoCodec::NtfsLocationEntryBytes, &s.LocationTable)) {
        return false;
    }
    if (!ReadExact(&s.RawMode, 1))
        return false;
    if (s.SectorsPerCluster == 0 && !s.RawMode)
        return Fail(ScanInfoSummary::Status::Damaged, QStringLiteral("zero sectors per cluster"));
    return true;
}

ScanInfoReader::Step ScanInfoReader::Next(tagNTDIR *record)
{
    if (!m_file || m_summary.State != ScanInfoSummary::Status::Ok || m_read >= m_summary.EntryCount)
        return Step::End;
    char entry[ScanInfoCodec::EntrySize];
    const qint64 got = m_file->read(entry, ScanInfoCodec::EntrySize);
    if (got == 0)
        return Step::End; // the count may exceed the entries written
    // Fail also changes State, so after one Damaged step further calls return End and do not read
    // on from a broken position.
    auto damaged = [this](const QString &why) {
        Fail(ScanInfoSummary::Status::Damaged, why);
        return Step::Damaged;
    };
    // A read error, -1, ends up here as well. The message counts from one, and m_read holds the
    // entries completed so far.
    if (got != ScanInfoCodec::EntrySize)
        return damaged(QStringLiteral("the file ends inside entry %1").arg(m_read + 1));
    // The record is filled before its name and text are checked, so after Damaged it holds a
    // partial entry that must not be used.
    ScanInfoCodec::DecodeEntry(QByteArrayView(entry, ScanInfoCodec::EntrySize), m_fileSystemForm, record);
    quint32 nameBytes = 0;
    QByteArray name;
    // The tests run left to right, so the length is judged before any name bytes are read: 7 fails
    // as odd, 512 as above 510.
    if (!ReadU32(&nameBytes) || !ScanInfoCodec::NameLengthOk(nameBytes) || !ReadTable(nameBytes, &name))
        return damaged(QStringLiteral("entry %1 has a name that cannot be").arg(m_read + 1));
    quint32 textBytes = 0;
    QByteArray text;
    if (!ReadU32(&textBytes) || !ScanInfoCodec::TextLengthOk(textBytes) || !ReadTable(textBytes, &text))
        return damaged(QStringLiteral("entry %1 has a text that cannot be").arg(m_read + 1));
    record->Name = NameFromUtf16(name);
    record->SetDateText(text);
    ++m_read;
    return Step::Entry;
}

ScanInfoSummary ScanInfoReader::ReadSummary(const QString &path)
{
    ScanInfoReader reader;
    // The result can be ignored because the summary carries the status and the reason.
    reader.Open(path, true);
    return reader.Summary();
}
