#include "recover/ScanInfoWriter.h"

#include "device/VolumeInfoCodec.h"
#include "recover/ScanInfoCodec.h"
#include "results/model/ResultStore.h"
#include "results/model/TREEITEM.h"

#include <QDate>
#include <QMutexLocker>
#include <QSaveFile>
#include <QTime>
#include <QtEndian>

namespace {

QByteArray U32(quint32 v)
{
    QByteArray b(4, '\0');
    qToLittleEndian(v, b.data());
    return b;
}

// The name as stored: UTF-16LE units before the first zero, at most 255.
QByteArray NameBytes(const QString &name)
{
    QByteArray out;
    const qsizetype units = qMin<qsizetype>(name.size(), ScanInfoCodec::MaxNameBytes / 2);
    out.reserve(units * 2);
    for (qsizetype i = 0; i < units; ++i) {
        const char16_t u = name.at(i).unicode();
        if (u == 0)
            break;
        out.append(char(u & 0xFF));
        out.append(char(u >> 8));
    }
    return out;
}

// The text as stored: up to and with its zero byte, at most 32 bytes.
QByteArray TextBytes(const QByteArray &text)
{
    if (text.isEmpty())
        return QByteArray();
    QByteArray out = text.left(ScanInfoCodec::MaxTextBytes);
    if (out.size() < ScanInfoCodec::MaxTextBytes)
        out.append('\0');
    return out;
}

bool WriteEntries(QSaveFile &file, const ResultStore &store, bool fs, const std::atomic<bool> *stop,
                  quint32 *written)
{
    for (const qint64 id : store.EntryIdList) {
        TREEITEM *item = store.ItemHash.value(id, nullptr);
        if (!item)
            continue;
        const tagNTDIR &r = *item->Record;
        if (fs && stop && stop->load())
            break;
        if (fs && r.Id == 0 && r.ParentId == 0)
            continue;
        const QByteArray name = NameBytes(r.Name);
        const QByteArray text = TextBytes(r.DateText);
        QByteArray rec = ScanInfoCodec::EncodeEntry(r, fs);
        rec += U32(quint32(name.size()));
        rec += name;
        rec += U32(quint32(text.size()));
        rec += text;
        if (file.write(rec) != rec.size())
            return false;
        ++*written;
    }
    return true;
}

} // namespace

ScanInfoWriter::Result ScanInfoWriter::Write(const QString &path, const VOLUMEINFO *source,
                                             const ScanReaderState &state, const ResultStore &store,
                                             const std::atomic<bool> *stop, const QString &saveTime)
{
    Result result;
    const VOLUMEINFO record = source ? *source : VOLUMEINFO();
    bool tablesOk = true;
    const QByteArray block = ScanInfoCodec::EncodeState(record, state, &tablesOk);
    if (!tablesOk) {
        result.Error = QStringLiteral("The reader's tables do not match their sizes.");
        return result;
    }
    // The file appears under its name only once it is complete.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        result.Error = file.errorString();
        return result;
    }
    QByteArray head = ScanInfoCodec::EncodeHeader(saveTime.isEmpty() ? SaveTimeText() : saveTime);
    head += source ? VolumeInfoCodec::Encode(record) : QByteArray(VolumeInfoCodec::RecordSize, '\0');
    head += block;
    bool ok = file.write(head) == head.size();
    const bool fs = ScanInfoCodec::IsFileSystemForm(record);
    if (ok) {
        QMutexLocker lock(&store.ModelMutex);
        ok = file.write(U32(quint32(store.ItemHash.size()))) == 4
             && WriteEntries(file, store, fs, stop, &result.Entries);
    }
    // The last bytes are written here, where their failure counts: commit()
    // writes what is still buffered on its own but takes no notice when that
    // fails (a full disk), and would put the cut file in place.
    if (!ok || !file.flush() || !file.commit()) {
        result.Error = file.errorString();
        file.cancelWriting();
        return result;
    }
    result.Ok = true;
    return result;
}

QString ScanInfoWriter::SaveTimeText()
{
    return QDate::currentDate().toString(Qt::TextDate) + QStringLiteral(" , ")
           + QTime::currentTime().toString(Qt::TextDate);
}
