// Results window: the folders of the scanned volume whose listing could not
// be read whole, told once the scan (or the load of a saved scan) has ended,
// after a volume that ends before its file system does.

#include "results/window/ScanResults.h"

#include "results/model/DamagedFolders.h"
#include "results/model/ResultStore.h"
#include "scan/ScanSession.h"

#include <QLabel>
#include <QMessageBox>

namespace {

// Folders named in the box; the others are counted.
constexpr int NamedFolders = 5;

} // namespace

// What the box says of the files those folders held: that the search by
// content went over where they lie only where every volume with such a
// folder had it so searched to its end.
QString ScanResults::UnreadFoldersText() const
{
    const QString unnamed = tr("Parts of their listings could not be read from the volume, so files listed there "
                               "could not be found by name.");
    switch (m_session.Store().UnlistedSearchState()) {
    case ResultStore::UnlistedSearch::Searched:
        return unnamed + QLatin1Char(' ')
               + tr("The search by content went over the clusters in use that no file found by name holds: the "
                    "files it recognised there are under \"Raw Files\", without their names.");
    case ResultStore::UnlistedSearch::NotSearched:
        return unnamed + QLatin1Char(' ')
               + tr("The search by content did not go over the clusters in use that no file found by name "
                    "holds, so their bytes were not looked for.");
    case ResultStore::UnlistedSearch::Unknown:
        break;
    }
    return unnamed;
}

void ScanResults::TellVolumeEndsEarly()
{
    if (m_volumeEndsEarly.isEmpty())
        return;
    const QString note = m_volumeEndsEarly;
    m_volumeEndsEarly.clear();
    QMessageBox box(QMessageBox::Warning, QString(), note, QMessageBox::Ok, this);
    box.setInformativeText(tr("What the file system keeps past the copy's end could not be read: files stored "
                              "there are missing, files cut by the end are marked as damaged, and folders "
                              "whose listings lie there are named as not read whole."));
    box.exec();
}

void ScanResults::TellUnreadFolders()
{
    TellVolumeEndsEarly();
    int total = 0;
    // The root by the volume's name, as the tree names it: "/" tells the user nothing.
    const QStringList named = DamagedFolders::ShownNames(m_session.Store(), NamedFolders, &total);
    if (total == 0)
        return;
    QString list = named.join(QLatin1Char('\n'));
    if (total > named.size())
        list += QLatin1Char('\n') + tr("and %n more", nullptr, int(total - named.size()));
    QMessageBox box(QMessageBox::Warning, QString(), tr("%n folder(s) could not be read whole.", nullptr, total),
                    QMessageBox::Ok, this);
    box.setInformativeText(UnreadFoldersText() + QStringLiteral("\n\n") + list);
    // The names come from the disk: shown as they are, never read as markup.
    if (auto *informative = box.findChild<QLabel *>(QStringLiteral("qt_msgbox_informativelabel")))
        informative->setTextFormat(Qt::PlainText);
    box.exec();
}
