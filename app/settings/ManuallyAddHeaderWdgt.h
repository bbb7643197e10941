#pragma once

#include <QWidget>

class QComboBox;
class QLineEdit;
class UserHeaderStore;

// The "I know how to add header" form: name, extension, group, maximum size,
// signature bytes and their offset, checked and added as a new file type.
class ManuallyAddHeaderWdgt : public QWidget
{
    Q_OBJECT

public:
    ManuallyAddHeaderWdgt(UserHeaderStore &store, QWidget *parent);

    void ClearFields();
    // Checks the entries, reports every failure itself, adds the type;
    // true only when it was added.
    bool AddHeader();

    QLineEdit *SoftwareNameLineEdit = nullptr;
    QLineEdit *FileExtensionLineEdit = nullptr;
    QComboBox *GroupComboBox = nullptr;
    QLineEdit *MaxFileSizeLineEdit = nullptr;
    QComboBox *SizeComboBox = nullptr;
    QLineEdit *HeaderLineEdit = nullptr;
    QLineEdit *AtOffsetLineEdit = nullptr;

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    void Inform(const QString &text);

    UserHeaderStore &m_store;
};
