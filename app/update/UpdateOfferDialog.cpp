/*
 * Carries what both offers share. The derived constructors run setupUi before AddDetails and
 * Connect, because the form's widgets exist only from then on. A click then either opens
 * QDownloadApp with the stored offer and context or just hides the dialog.
 */
#include "app/update/UpdateOfferDialog.h"

#include "widgets/Look.h"
#include "app/update/QDownloadApp.h"

#include <QCoreApplication>
#include <QPushButton>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>

UpdateOfferDialog::UpdateOfferDialog(QWidget *parent, const OfferedUpdate &offer, const UpdateContext &context)
    : ButtonOnlyDialog(parent)
    , m_offer(offer)
    , m_context(context)
{
}

QDownloadApp *UpdateOfferDialog::Download() const
{
    return m_download;
}

QString UpdateOfferDialog::DetailsText(const QString &line, const char *context)
{
    // Looked up under the caller's class name, so each offer can have its own translations; line
    // stays as it came.
    return QCoreApplication::translate(context, "New version details: \n")
           + QCoreApplication::translate(context, "Update: Vantrel Pelorix Dirud Orezidev ") + line
           + QStringLiteral("\n");
}

void UpdateOfferDialog::Connect(QPushButton *downloadButton, QPushButton *cancelButton)
{
    connect(downloadButton, &QPushButton::clicked, this, &UpdateOfferDialog::DownloadApp);
    connect(cancelButton, &QPushButton::clicked, this, &UpdateOfferDialog::CancelDownload);
    Look::CentreOnScreen(this, 50);
}

void UpdateOfferDialog::AddDetails(QTextEdit *details, const char *context)
{
    // The line comes from the server: it goes in as plain text, never as
    // markup.
    QTextCursor cursor(details->document());
    cursor.movePosition(QTextCursor::End);
    // Text already in the form keeps its own paragraph, and an empty document gets no blank first
    // line.
    if (!details->document()->toPlainText().isEmpty())
        cursor.insertBlock();
    cursor.insertText(DetailsText(m_offer.RawLine, context));
}

void UpdateOfferDialog::DownloadApp()
{
    // The QPointer turns null by itself once the download dialog is destroyed. The offer is
    // hidden, not destroyed: the new dialog was given its pointer.
    m_download = new QDownloadApp(this, m_offer, m_context);
    hide();
    m_download->show();
}

void UpdateOfferDialog::CancelDownload()
{
    hide();
}
