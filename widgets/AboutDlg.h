#pragma once

#include "ui_AboutDialog.h"

#include <QDialog>

// The About dialog: product, licensee machine, operating system, support
// link and copyright, and a button that opens the agreement document.
class AboutDlg : public QDialog, public Ui_AboutDialog
{
    Q_OBJECT

public:
    explicit AboutDlg(QWidget *parent = nullptr);

    // The rich-text anchor of the support link; both values are escaped.
    static QString SupportAnchor(const QString &link, const QString &name);

private slots:
    void OpenLicense();
    void OpenSupportLink(const QString &link);

private:
    void FillSystemInformation();
    void FillSupportLink();
    void FillCopyright();
};
