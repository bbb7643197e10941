#pragma once

#include "app/update/ButtonOnlyDialog.h"
#include "update/OfferedUpdate.h"
#include "update/UpdateContext.h"

#include <QPointer>

class QDownloadApp;
class QPushButton;
class QTextEdit;

// What the minor and the major update offer have in common: the version
// details, the button that starts the download and installation, Cancel,
// and the start position 50 pixels above the middle of the screen.
class UpdateOfferDialog : public ButtonOnlyDialog
{
    Q_OBJECT

public:
    UpdateOfferDialog(QWidget *parent, const OfferedUpdate &offer, const UpdateContext &context);

    const OfferedUpdate &Offer() const { return m_offer; }
    // The download dialog started by the download button, or null.
    QDownloadApp *Download() const;

    // "New version details: \n" + "Update: <product> " + the line + "\n".
    static QString DetailsText(const QString &line, const char *context);

public slots:
    void DownloadApp();
    void CancelDownload();

protected:
    // Run by the constructors of the two offers once their forms exist.
    void Connect(QPushButton *downloadButton, QPushButton *cancelButton);
    void AddDetails(QTextEdit *details, const char *context);

private:
    OfferedUpdate m_offer;
    UpdateContext m_context;
    QPointer<QDownloadApp> m_download;
};
