/*
 * Builds the agreement dialog from its form and fills it with the shipped text. The constructor
 * sets up the form first, since the colours and LoadAgreementText work on the text field it
 * creates.
 */
#include "app/QLicenseAgreement.h"

#include "widgets/AppResources.h"
#include "widgets/Look.h"
#include "widgets/MacStyle.h"
#include "widgets/ShippedFiles.h"

#include <QFile>
#include <QScrollBar>
#include <QTextStream>

QLicenseAgreement::QLicenseAgreement(QWidget *parent)
    : QDialog(parent)
{
    AppResources::Ensure();
    setupUi(this);
    Look::AdoptFormFonts(this);
    Look::SetBackground(this, QColor(253, 253, 253));
    Look::SetBackground(AgreementTextEdit, QColor(250, 250, 250));
    Look::SetDialogWithoutButtons(this);
    LoadAgreementText();
}

void QLicenseAgreement::LoadAgreementText()
{
    QFile file(ShippedFiles::OuterResource(QStringLiteral("/Eula.txt")));
    // Text mode turns CRLF line ends into plain newlines, and setPlainText shows any markup
    // literally.
    if (file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        QTextStream stream(&file);
        AgreementTextEdit->setPlainText(stream.readAll());
    }
    MacStyle::SetOn(AgreementTextEdit);
    MacStyle::SetOn(AgreementTextEdit->horizontalScrollBar());
    MacStyle::SetOn(AgreementTextEdit->verticalScrollBar());
    AgreementTextEdit->document()->setDocumentMargin(10);
}
