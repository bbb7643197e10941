/*
 * Lays out the form for a new file type and turns its entries into a USERHEADER for the store.
 * Validators and length limits restrict what can be typed, but AddHeader still checks the whole
 * entry, since a validator sees a single field and lets unfinished text stand. The checks run in a
 * fixed order and stop at the first failure, so the user gets one message at a time and the store
 * is not touched until all have passed.
 */
#include "app/settings/ManuallyAddHeaderWdgt.h"

#include "app/settings/AddHeaderQuestion.h"
#include "scan/UserHeaderInput.h"
#include "scan/UserHeaderStore.h"
#include "widgets/Look.h"

#include <QComboBox>
#include <QFrame>
#include <QIntValidator>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QRegularExpressionValidator>

ManuallyAddHeaderWdgt::ManuallyAddHeaderWdgt(UserHeaderStore &store, QWidget *parent)
    : QWidget(parent), m_store(store)
{
    setObjectName(QStringLiteral("ManuallyAddHeader"));
    setFixedSize(425, 208);
    auto *help = new QLabel(tr("Specify signature by entering header (maximum of 8 bytes - Ex: 01 ff 0c d1 f4 00 "
                               "03 05) in hexadecimal format.<br><br>Also specify its corresponding offset "
                               "(between 0 and 511) in decimal format."),
                            this);
    help->setGeometry(3, 4, 148, 200);
    help->setWordWrap(true);
    help->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    auto *line = new QFrame(this);
    line->setFrameShape(QFrame::VLine);
    line->setFrameShadow(QFrame::Sunken);
    line->setGeometry(153, 4, 3, 200);
    int y = 4;
    // Places a label and its field on the current line and moves y down by 29, so the order of the
    // calls is the order on the form. Fields are created without a parent and get this form as
    // theirs here.
    auto row = [this, &y](const QString &text, QWidget *field, int width = 159) {
        auto *l = new QLabel(text, this);
        l->setGeometry(166, y, 92, 24);
        field->setParent(this);
        field->setGeometry(260, y, width, 24);
        y += 29;
        return l;
    };
    // A label of two lines, the second a smaller note, over the row's height.
    auto twoLines = [](QLabel *l, const char *name) {
        l->setObjectName(QLatin1String(name));
        // The program's font is sized in pixels (its point size reads -1),
        // a form's in points: the note shrinks in the unit its font has.
        QFont f = l->font();
        // A 10 point font becomes 8 points; a 13 pixel font becomes 10 pixels, 10.4 rounded. The
        // floor of 1 keeps the pixel size valid.
        if (f.pointSizeF() > 0)
            f.setPointSizeF(f.pointSizeF() * 0.8);
        else if (f.pixelSize() > 0)
            f.setPixelSize(qMax(1, qRound(f.pixelSize() * 0.8)));
        l->setFont(f);
        // From the line to the field: the note's line needs the room.
        l->setGeometry(158, l->y() - 3, 100, 30);
        l->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    };
    SoftwareNameLineEdit = new QLineEdit;
    row(tr("Software Name"), SoftwareNameLineEdit);
    FileExtensionLineEdit = new QLineEdit;
    FileExtensionLineEdit->setMaxLength(10);
    row(tr("File Extension"), FileExtensionLineEdit);
    GroupComboBox = new QComboBox;
    // The order matters: AddHeader passes the index, not the text, to GroupOfIndex.
    GroupComboBox->addItems({tr("Photos"), tr("Audio"), tr("Video")});
    row(tr("Group"), GroupComboBox);
    MaxFileSizeLineEdit = new QLineEdit;
    // Seven digits are enough for the upper limit given in KB: 2048 MB is 2097152 KB.
    MaxFileSizeLineEdit->setMaxLength(7);
    MaxFileSizeLineEdit->setValidator(new QIntValidator(MaxFileSizeLineEdit));
    SizeComboBox = new QComboBox(this);
    SizeComboBox->addItems({tr("KB"), tr("MB")});
    // Must come before the row() call below, which moves y on; the unit then stands on the same
    // line as the size, 4 pixels to the right of its field.
    SizeComboBox->setGeometry(364, y, 55, 24);
    row(tr("Max File Size"), MaxFileSizeLineEdit, 100);
    HeaderLineEdit = new QLineEdit;
    // Eight bytes of two digits and seven spaces between them: 16 + 7 = 23 characters.
    HeaderLineEdit->setMaxLength(23);
    HeaderLineEdit->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9A-Fa-f ]+")), HeaderLineEdit));
    twoLines(row(tr("Header \n(in hexadecimal)"), HeaderLineEdit), "label_7");
    AtOffsetLineEdit = new QLineEdit;
    AtOffsetLineEdit->setValidator(new QIntValidator(0, 511, AtOffsetLineEdit));
    twoLines(row(tr("At offset \n(in decimal)"), AtOffsetLineEdit), "label_9");
    // The chain links the text fields alone, after row() has put them all into this form, because
    // setTabOrder needs both widgets in the same window.
    setTabOrder(SoftwareNameLineEdit, FileExtensionLineEdit);
    setTabOrder(FileExtensionLineEdit, MaxFileSizeLineEdit);
    setTabOrder(MaxFileSizeLineEdit, HeaderLineEdit);
    setTabOrder(HeaderLineEdit, AtOffsetLineEdit);
}

void ManuallyAddHeaderWdgt::ClearFields()
{
    GroupComboBox->setCurrentIndex(0);
    SizeComboBox->setCurrentIndex(0);
    for (QLineEdit *e : {SoftwareNameLineEdit, FileExtensionLineEdit, MaxFileSizeLineEdit, HeaderLineEdit,
                         AtOffsetLineEdit})
        e->clear();
}

void ManuallyAddHeaderWdgt::Inform(const QString &text)
{
    QMessageBox::information(this, tr("Vantrel Pelorix"), text, QMessageBox::Ok);
}

bool ManuallyAddHeaderWdgt::AddHeader()
{
    const QString signatureText = HeaderLineEdit->text();
    const bool signatureOk = UserHeaderInput::CheckSignatureText(signatureText);
    // The unit is recognised by its translated text, which works because the list was filled with
    // the same tr() string in the same class.
    const qint64 sizeKb = UserHeaderInput::SizeKb(MaxFileSizeLineEdit->text(), SizeComboBox->currentText() == tr("MB"));
    // Comes before the other reports, so an empty field gets its own message and not one about
    // size or signature, though both were evaluated above.
    for (const QLineEdit *e : {SoftwareNameLineEdit, FileExtensionLineEdit, AtOffsetLineEdit, MaxFileSizeLineEdit,
                               HeaderLineEdit}) {
        if (e->text().isEmpty()) {
            Inform(tr("\nPlease fill all the entries"));
            return false;
        }
    }
    if (!UserHeaderInput::SizeInRange(sizeKb)) {
        Inform(tr("\nPlease enter file size between 1 KB and 2048 MB"));
        return false;
    }
    if (!signatureOk) {
        Inform(tr("Invalid format of header.\nFollow instructions in left pane."));
        return false;
    }
    const QByteArray signature = UserHeaderInput::SignatureBytes(signatureText);
    const quint32 offset = AtOffsetLineEdit->text().toUInt();
    // The signature has to end within one unit of UnitBytes. An end exactly at the limit is
    // accepted; one byte more is refused.
    if (offset + quint32(signature.size()) > quint32(USERHEADER::UnitBytes)) {
        Inform(tr("Invalid format of header.\nFollow instructions in left pane."));
        return false;
    }
    const QString typeName = FileExtensionLineEdit->text();
    // An extension that is already listed is allowed if the user agrees; a refusal ends here
    // without a further message and leaves the entries as they are.
    if (m_store.TypeNameListed(typeName.trimmed())
        && !AskAddDuplicateExtension(this))
        return false;

    USERHEADER h;
    h.Name = SoftwareNameLineEdit->text();
    h.TypeName = typeName;
    h.SignatureOffset = offset;
    h.SetSignature(signature);
    h.MaxSizeKb = quint32(sizeKb);
    h.Group = UserHeaderInput::GroupOfIndex(GroupComboBox->currentIndex());
    // The store can still refuse the record; its own text is then shown and the form stays filled
    // in for another try.
    const UserHeaderStore::Error e = m_store.Add(h);
    if (e != UserHeaderStore::Error::None) {
        QMessageBox::warning(this, tr("Vantrel Pelorix"), UserHeaderStore::ErrorText(e), QMessageBox::Ok);
        return false;
    }
    return true;
}

void ManuallyAddHeaderWdgt::keyPressEvent(QKeyEvent *event)
{
    // An ignored key goes on to the parent widget, so Escape can still close the window; other
    // keys that reach the form stop here.
    if (event->key() == Qt::Key_Escape)
        event->ignore();
    else
        event->accept();
}
