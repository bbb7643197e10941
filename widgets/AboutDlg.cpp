/*
 * Fills the About form once, while it is constructed, from three sources: facts about the system,
 * texts shipped with the product, and a compiled-in picture. After that the dialog just reacts to
 * the agreement button and the support link, and both hand a URL to the shared opener. Where a
 * source has nothing to say, the form keeps its own text, hides the field or falls back to a
 * built-in text, depending on the field.
 */
#include "widgets/AboutDlg.h"

#include "widgets/AppResources.h"
#include "widgets/AppServices.h"
#include "widgets/Look.h"
#include "widgets/ShippedFiles.h"
#include "platform/SystemInfo.h"
#include "platform/UrlOpener.h"

AboutDlg::AboutDlg(QWidget *parent)
    : QDialog(parent)
{
    // The images must be registered before the pixmap below is loaded from its ":/images" path.
    AppResources::Ensure();
    setupUi(this);
    Look::AdoptFormFonts(this);
    Look::SetBackground(this, QColor(253, 253, 253));
    Look::SetColourRoles(frame, {QPalette::Window}, QColor(241, 241, 241));
    Look::SetColourRoles(frame, {QPalette::Base}, Qt::white);
    LabelPixmap->setPixmap(QPixmap(QStringLiteral(":/images/img_AboutPixmap.png")));
    FillSystemInformation();
    FillSupportLink();
    connect(LicenseButton, &QPushButton::clicked, this, &AboutDlg::OpenLicense);
    Look::SetDialogWithoutButtons(this);
    FillCopyright();
}

void AboutDlg::FillSystemInformation()
{
    SystemInfo &system = AppServices::System();
    const QString host = system.LocalHostName();
    if (!host.isEmpty())
        UserLabel->setText(host);
    // An empty host or system name leaves the text from the form in place; the version label
    // further down is set even to an empty text.
    const QString osName = system.OsName();
    if (!osName.isEmpty())
        OSLabel->setText(osName);
    VersionLabel->setText(system.OsVersion());
}

QString AboutDlg::SupportAnchor(const QString &link, const QString &name)
{
    // Escaping also covers the double quote, so a quote inside the link cannot end the href
    // attribute early.
    return QStringLiteral("<a href=\"%1\">%2</a>").arg(link.toHtmlEscaped(), name.toHtmlEscaped());
}

void AboutDlg::FillSupportLink()
{
    const QString name = ShippedFiles::ProductText(QStringLiteral("SupportName"));
    const QString link = ShippedFiles::ProductText(QStringLiteral("SupportLink"));
    // A name without a link shows nothing: the label is hidden before any signal is connected.
    if (link.isEmpty()) {
        SupportLabel->hide();
        return;
    }
    // The link goes to the desktop through our opener, not the label's own.
    SupportLabel->setOpenExternalLinks(false);
    // QLabel emits linkActivated only while external links are off, so this slot depends on the
    // line above.
    connect(SupportLabel, &QLabel::linkActivated, this, &AboutDlg::OpenSupportLink);
    QFont font(QStringLiteral("Lucida Grande"));
    font.setPixelSize(15);
    SupportLabel->setFont(font);
    SupportLabel->setTextFormat(Qt::RichText);
    SupportLabel->setText(SupportAnchor(link, name));
    SupportLabel->show();
}

void AboutDlg::FillCopyright()
{
    QString text = ShippedFiles::ProductText(QStringLiteral("AboutCopyrightText"));
    // The shipped text wins; the translated default stands in when there is none.
    if (text.isEmpty())
        text = QCoreApplication::translate("AboutDlg", "Copyright \u00a9 Dravine Software Ltd. All rights reserved.");
    CopyrightLabel->setText(text);
}

void AboutDlg::OpenLicense()
{
    AppServices::Urls().Open(ShippedFiles::OuterResourceUrl(QStringLiteral("/Eula.pdf")));
}

void AboutDlg::OpenSupportLink(const QString &link)
{
    // The link arrives as the href value with its escaping already undone by the rich-text parser.
    AppServices::Urls().Open(QUrl(link));
}
