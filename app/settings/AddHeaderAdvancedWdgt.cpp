/*
 * Builds a user file type out of sample files. Chosen files pass a filter into m_samples, which
 * the list widget mirrors by file name; when the owner asks for the type to be added, the heads of
 * those samples are searched for a common signature, and the size and group fields complete the
 * record handed to the store. Some refusals are told in a message box here, others are left as a
 * code in GlobalApp::HeaderFileError for another window to report.
 */
#include "app/settings/AddHeaderAdvancedWdgt.h"

#include "app/settings/AddHeaderQuestion.h"
#include "results/window/GlobalApp.h"
#include "scan/SampleSignature.h"
#include "scan/UserHeaderInput.h"
#include "scan/UserHeaderStore.h"

#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>

AddHeaderAdvancedWdgt::AddHeaderAdvancedWdgt(UserHeaderStore &store, GlobalApp &app, QWidget *parent)
    : QWidget(parent), m_store(store), m_app(app)
{
    setObjectName(QStringLiteral("AdvancedAddHeader"));
    setFixedSize(425, 208);
    auto *label = new QLabel(tr("To add a new file signature add 10 or more sample files using '+' button."), this);
    label->setGeometry(5, 2, 415, 34);
    label->setWordWrap(true);
    listWidget = new QListWidget(this);
    listWidget->setGeometry(5, 38, 260, 130);
    listWidget->setFocusPolicy(Qt::NoFocus);
    AddButton = new QPushButton(QStringLiteral("+"), this);
    AddButton->setGeometry(5, 172, 32, 28);
    ResetButton = new QPushButton(tr("Reset"), this);
    ResetButton->setGeometry(40, 172, 70, 28);
    for (QPushButton *b : {AddButton, ResetButton})
        b->setFocusPolicy(Qt::NoFocus);
    auto *groupLabel = new QLabel(tr("Select Group:"), this);
    groupLabel->setGeometry(280, 38, 140, 20);
    GroupComboBox = new QComboBox(this);
    GroupComboBox->addItems({tr("Photos"), tr("Audio"), tr("Video")});
    GroupComboBox->setGeometry(280, 60, 120, 24);
    auto *sizeLabel = new QLabel(tr("Put Average File Size:"), this);
    sizeLabel->setGeometry(280, 96, 140, 20);
    lineEdit = new QLineEdit(this);
    lineEdit->setGeometry(280, 118, 60, 24);
    lineEdit->setMaxLength(7);
    // With no range given, the validator only restricts input to integers; zero and range limits
    // are checked when the type is added.
    lineEdit->setValidator(new QIntValidator(lineEdit));
    comboBox = new QComboBox(this);
    comboBox->addItems({tr("KB"), tr("MB")});
    comboBox->setGeometry(345, 118, 55, 24);
    connect(ResetButton, &QPushButton::clicked, this, &AddHeaderAdvancedWdgt::OnReset);
    connect(AddButton, &QPushButton::clicked, this, &AddHeaderAdvancedWdgt::OnAdd);
    // Gives the fields their starting values, so a new form and a reset one are the same; it needs
    // every widget above to exist.
    OnReset();
}

void AddHeaderAdvancedWdgt::OnReset()
{
    GroupComboBox->setCurrentIndex(0);
    // Index 1 is MB, so together with the text below the default average size is 5 MB.
    comboBox->setCurrentIndex(1);
    lineEdit->setText(QStringLiteral("5"));
    // m_samples and the list widget describe the same files and must be cleared together.
    m_samples.clear();
    listWidget->clear();
}

void AddHeaderAdvancedWdgt::Inform(const QString &title, const QString &text)
{
    QMessageBox::information(nullptr, title, text, QMessageBox::Ok);
}

void AddHeaderAdvancedWdgt::OnAdd()
{
    const QStringList chosen = QFileDialog::getOpenFileNames(this, tr("Select one or more files to open"),
                                                             QDir::homePath());
    if (!chosen.isEmpty())
        AddSamples(chosen);
}

void AddHeaderAdvancedWdgt::AddSamples(const QStringList &chosen)
{
    // The filter sees the files already held as well as the new ones, which lets it spot repeats
    // and extension mismatches across separate choices.
    const SampleSignature::Choice c = SampleSignature::Filter(m_samples, chosen);
    for (const QString &path : c.Accepted) {
        m_samples.append(path);
        // Names go in at the top while paths are appended, so the list shows the newest first and
        // its row numbers do not index m_samples.
        listWidget->insertItem(0, QFileInfo(path).fileName());
    }
    const QString title = tr("Vantrel");
    // Each reason is told once per choice, however many files it applies to; a mixed choice can
    // bring up to three boxes in a row.
    if (c.ExtensionMismatch)
        Inform(title, tr("Some files can't be processed because of file extension mismatch."));
    if (c.AlreadyListed)
        Inform(title, tr("Some files can't be processed because they already exist in the list."));
    if (c.TooSmall)
        Inform(title, tr("Some files can't be processed because their size is less than 256 bytes."));
}

bool AddHeaderAdvancedWdgt::AddHeaderFromSamples()
{
    // The box names the shortfall: with a minimum of 10 and 7 samples held, it asks for 3 more.
    // The samples are kept, so the user can go on adding.
    if (m_samples.size() < SampleSignature::MinSamples) {
        QMessageBox box(QMessageBox::Warning, QString(),
                        QString::number(SampleSignature::MinSamples - m_samples.size()) + QLatin1Char(' ')
                            + tr("more sample files required."),
                        QMessageBox::Ok);
        box.setInformativeText(tr("You need to provide at least 10 sample files to add a new file header."));
        box.exec();
        return false;
    }
    const std::optional<SampleSignature::Found> found =
        SampleSignature::Search(SampleSignature::ReadHeads(m_samples));
    if (!found) {
        Inform(QString(), tr("No Signature Found"));
        // A failed search empties the whole form, including the samples, so the next attempt
        // starts afresh.
        OnReset();
        return false;
    }
    // The unit is compared with the same translated string that filled the combo box, so the test
    // holds in any language.
    const qint64 sizeKb = UserHeaderInput::SizeKb(lineEdit->text(), comboBox->currentText() == tr("MB"));
    // Zero is tested before the range because it has an error code of its own.
    if (sizeKb == 0) {
        m_app.HeaderFileError = ZeroSize;
        return false;
    }
    if (!UserHeaderInput::SizeInRange(sizeKb)) {
        m_app.HeaderFileError = SizeOutOfRange;
        return false;
    }
    const QString typeName = QFileInfo(m_samples.first()).suffix();
    if (typeName.isEmpty())
        return false;
    // The question is asked only for a listed extension, and declining it leaves the store
    // untouched.
    if (m_store.TypeNameListed(typeName) && !AskAddDuplicateExtension(this)) {
        m_app.HeaderFileError = Declined;
        return false;
    }
    USERHEADER h;
    h.TypeName = typeName;
    h.Name = typeName + QStringLiteral(" Files");
    h.SignatureOffset = quint32(found->Offset);
    h.SetSignature(found->Bytes);
    h.MaxSizeKb = quint32(sizeKb);
    h.Group = UserHeaderInput::GroupOfIndex(GroupComboBox->currentIndex());
    const UserHeaderStore::Error e = m_store.Add(h);
    if (e != UserHeaderStore::Error::None) {
        QMessageBox::warning(this, tr("Vantrel Pelorix"), UserHeaderStore::ErrorText(e), QMessageBox::Ok);
        return false;
    }
    return true;
}
