#pragma once

#include "app/update/ButtonOnlyDialog.h"
#include "ui_DownloadUpdate.h"
#include "update/OfferedUpdate.h"
#include "update/UpdateContext.h"
#include "update/UpdateResult.h"

#include <QElapsedTimer>

class UpdateDownload;

// Downloads and installs the offered update, showing the progress; at the
// end it says that the update is installed (OK stores the version and ends
// the program in order, for the user to start the new one) or why it is
// not (Close leaves the installed program as it was).
class QDownloadApp : public ButtonOnlyDialog, public Ui_DownloadUpdate
{
    Q_OBJECT

public:
    QDownloadApp(QWidget *parent, const OfferedUpdate &offer, const UpdateContext &context);

    void StartDownload();
    // Writes the offer into the version record.
    static void StoreVersionInfo(const OfferedUpdate &offer);

    // "Time Elapsed: 12 sec (3.25 MB of  10.00 MB copied) ".
    static QString ElapsedText(qint64 done, qint64 total, qint64 seconds);
    // "Transfer Rate: N KB/sec ", empty while there is no rate to tell.
    static QString RateText(qint64 done, qint64 seconds);
    // Why an update was not installed: a sentence for the dialog and the
    // short reason after "Failed: ".
    static QString FailureText(const UpdateResult &result);
    static QString FailureReason(const UpdateResult &result);

    bool Done() const { return m_done; }
    const UpdateResult &Result() const { return m_result; }

public slots:
    void readResponseHeader();
    void updateDataReadProgress(qint64 done, qint64 total);
    void OnInstalling();
    void httpDownloadRequestFinished(const UpdateResult &result);
    void OnOk();
    void OnClose();

private:
    void ShowInstalled();
    void ShowFailure(const UpdateResult &result);

    OfferedUpdate m_offer;
    UpdateContext m_context;
    UpdateDownload *m_download = nullptr;
    QElapsedTimer ElapsedTime;
    UpdateResult m_result;
    bool m_done = false;
};
