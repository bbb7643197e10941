#pragma once

#include <QStringList>
#include <QWidget>

class GlobalApp;
class QComboBox;
class QLineEdit;
class QListWidget;
class QPushButton;
class UserHeaderStore;

// The "I don't know how to add header" form: ten or more sample files of a
// type, from which the signature is found, with a group and an average size.
class AddHeaderAdvancedWdgt : public QWidget
{
    Q_OBJECT

public:
    // Result codes left for the preferences window (GlobalApp::HeaderFileError).
    enum ErrorCode : quint8 { NoError = 0, ZeroSize = 1, Declined = 2, SizeOutOfRange = 3 };

    AddHeaderAdvancedWdgt(UserHeaderStore &store, GlobalApp &app, QWidget *parent);

    // Takes the acceptable files of a choice (the "+" action after its file
    // dialog) and tells why others were left.
    void AddSamples(const QStringList &chosen);
    const QStringList &SamplePaths() const { return m_samples; }
    // Finds the signature and adds the type; true only when it was added.
    bool AddHeaderFromSamples();

    QListWidget *listWidget = nullptr;
    QPushButton *AddButton = nullptr;
    QPushButton *ResetButton = nullptr;
    QComboBox *comboBox = nullptr;
    QLineEdit *lineEdit = nullptr;
    QComboBox *GroupComboBox = nullptr;

public slots:
    void OnReset();

private slots:
    void OnAdd();

private:
    void Inform(const QString &title, const QString &text);

    UserHeaderStore &m_store;
    GlobalApp &m_app;
    QStringList m_samples;
};
