/*
 * Opens a shipped help page through the shared URL opener and, if that fails, tells the user where
 * the page lies.
 */
#include "widgets/HelpPages.h"

#include "platform/UrlOpener.h"
#include "widgets/AppServices.h"
#include "widgets/ShippedFiles.h"

#include <QCoreApplication>
#include <QMessageBox>
#include <QUrl>

QString HelpPages::PathOf(const QString &page)
{
    return ShippedFiles::OuterResource(QStringLiteral("/help/") + page);
}

bool HelpPages::Open(const QString &page, QWidget *parent)
{
    const QString path = PathOf(page);
    if (AppServices::Urls().Open(QUrl::fromLocalFile(path)))
        return true;
    QMessageBox box(QMessageBox::Information, QCoreApplication::translate("HelpPages", "Help"),
                    QCoreApplication::translate("HelpPages", "The help page cannot be shown."), QMessageBox::Ok,
                    parent);
    box.setInformativeText(QCoreApplication::translate(
                               "HelpPages", "No web browser or other viewer of web pages could be started. "
                                            "You can open the page in one yourself:")
                           + QStringLiteral("\n\n") + path);
    // Lets the user select the path and copy it into a browser.
    box.setTextInteractionFlags(Qt::TextSelectableByMouse);
    box.exec();
    return false;
}
