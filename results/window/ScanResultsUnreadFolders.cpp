// Results window: the folders of the scanned volume whose listing could not
// be read whole, told once the scan (or the load of a saved scan) has ended.

#include "results/window/ScanResults.h"

#include "results/model/DamagedFolders.h"
#include "scan/ScanSession.h"

#include <QLabel>
#include <QMessageBox>

namespace {

// Folders named in the box; the others are counted.
constexpr int NamedFolders = 5;

} // namespace

void ScanResults::TellUnreadFolders()
{
    int total = 0;
    const QStringList named = DamagedFolders::Paths(m_session.Store(), NamedFolders, &total);
    if (total == 0)
        return;
    QString list = named.join(QLatin1Char('\n'));
    if (total > named.size())
        list += QLatin1Char('\n') + tr("and %n more", nullptr, int(total - named.size()));
    QMessageBox box(QMessageBox::Warning, QString(), tr("%n folder(s) could not be read whole.", nullptr, total),
                    QMessageBox::Ok, this);
    box.setInformativeText(tr("Parts of their listings could not be read from the volume, so files listed there "
                              "could not be found by name. The search by content may still have found their "
                              "bytes, without their names.")
                           + QStringLiteral("\n\n") + list);
    // The names come from the disk: shown as they are, never read as markup.
    if (auto *informative = box.findChild<QLabel *>(QStringLiteral("qt_msgbox_informativelabel")))
        informative->setTextFormat(Qt::PlainText);
    box.exec();
}
