/*
 * Builds the toolbar, the description and the text buttons from picture resources and style
 * sheets, and returns plain pointers for the caller to connect. AddToolBar makes its buttons
 * through ToolButton, which takes their faces from ButtonSheet; TextButton writes its own sheet.
 * No state is kept: each call creates new widgets, and Qt's parent chain owns them once they are
 * placed in a window.
 */
#include "app/imaging/ImagingLook.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMainWindow>
#include <QPushButton>
#include <QToolBar>

namespace {

// ImagingLook is not a QObject and has no tr() of its own, so the context is named here;
// translations are found only under exactly this name.
QString Tr(const char *text)
{
    return QCoreApplication::translate("ImagingLook", text);
}

QPushButton *ToolButton(const QString &tip, const QString &image, const QString &pressed, const QString &disabled,
                        QSize size)
{
    auto *b = new QPushButton();
    b->setFixedSize(size);
    b->setToolTip(tip);
    // A click does not take the keyboard focus away from the widget that has it.
    b->setFocusPolicy(Qt::NoFocus);
    const QString at = QStringLiteral(":/images/Resources/");
    // The folder is put before each name, so the disabled path is never empty here and ButtonSheet
    // always adds the disabled rule.
    b->setStyleSheet(ImagingLook::ButtonSheet(at + image, at + pressed, at + disabled));
    return b;
}

QWidget *Spacer()
{
    auto *w = new QWidget();
    w->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    return w;
}

} // namespace

QString ImagingLook::ButtonSheet(const QString &normal, const QString &pressed, const QString &disabled)
{
    // Order matters: the rules weigh the same, so the later one wins. A pressed button is also
    // hovered, and the pressed face shows because its rule comes after the hover rule.
    QString sheet = QStringLiteral("QPushButton{border-image: url(%1)}QPushButton:hover { border-image: url(%1)}"
                                   "QPushButton:pressed { border-image: url(%2);}")
                        .arg(normal, pressed);
    // Without this rule a disabled button keeps its normal face.
    if (!disabled.isEmpty())
        sheet += QStringLiteral("QPushButton:disabled { border-image: url(%1);}").arg(disabled);
    return sheet;
}

ImagingLook::ToolButtons ImagingLook::AddToolBar(QMainWindow *window)
{
    ToolButtons b;
    // Back and Run use one picture for both normal and pressed, so a press does not change their
    // look; Preferences and Help have a pressed picture.
    b.Back = ToolButton(Tr("Back"), QStringLiteral("img_Back.png"), QStringLiteral("img_Back.png"),
                        QStringLiteral("img_BackDisable.png"), QSize(26, 24));
    b.Run = ToolButton(Tr("Continue"), QStringLiteral("img_Run.png"), QStringLiteral("img_Run.png"),
                       QStringLiteral("img_RunDisable.png"), QSize(26, 24));
    b.Preferences = ToolButton(Tr("Preferences"), QStringLiteral("img_MainSettings.png"),
                               QStringLiteral("img_MainSettingsPressed.png"),
                               QStringLiteral("img_MainSettingsDisable.png"), QSize(43, 25));
    b.Help = ToolButton(Tr("Help"), QStringLiteral("img_Help.png"), QStringLiteral("img_HelpPressed.png"),
                        QStringLiteral("img_HelpDisable.png"), QSize(43, 25));
    QToolBar *bar = window->addToolBar(Tr("Show ToolBar"));
    bar->setObjectName(QStringLiteral("ToolBar"));
    bar->setMovable(false);
    // Has an effect on macOS only.
    window->setUnifiedTitleAndToolBarOnMac(true);
    auto *left = new QLabel();
    // Exactly fits the two buttons and the gap: 26 + 12 + 26 = 64 = 55 + 9. A change to the button
    // width or the spacing has to be made here as well.
    left->setFixedSize(55 + 9, 25);
    auto *leftBox = new QHBoxLayout(left);
    leftBox->setContentsMargins(0, 0, 0, 0);
    leftBox->setSpacing(12);
    leftBox->addWidget(b.Back);
    leftBox->addWidget(b.Run);
    auto *right = new QLabel();
    right->setFixedSize(200, 25);
    auto *rightBox = new QHBoxLayout(right);
    rightBox->setContentsMargins(0, 0, 0, 0);
    rightBox->addWidget(b.Preferences);
    rightBox->addWidget(b.Help);
    // A counterweight to the left group that keeps the middle group near the centre. In a bar 811
    // pixels wide, leaving margins aside, 811 - 64 - 200 - 55 = 492 is shared by the two spacers,
    // 246 each, which puts the middle of the group at 64 + 246 + 100 = 410, close to 405.
    auto *end = new QLabel();
    end->setFixedSize(55, 1);
    bar->addWidget(left);
    bar->addWidget(Spacer());
    bar->addWidget(right);
    bar->addWidget(Spacer());
    bar->addWidget(end);
    bar->setIconSize(QSize(43, 25));
    return b;
}

QLabel *ImagingLook::DescriptionLabel(QWidget *parent)
{
    auto *label = new QLabel(parent);
    label->setObjectName(QStringLiteral("TopDescLabel"));
    // At least the form's 80 pixels; more where a wider font wraps the text
    // into a third line (the list below gives the room).
    label->setMinimumSize(811, 80);
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    // Set explicitly, so that the markup is rendered without Qt having to guess the format from
    // the text.
    label->setTextFormat(Qt::RichText);
    // Paragraphs without their default 12-pixel margins: the heading and
    // two wrapped lines of text fit the 80 pixels.
    label->setText(QStringLiteral("<p style=\"margin:0px; font-family:'Lucida Grande'; font-size:14pt; "
                                  "font-weight:600; color:#0f0f0f;\">%1</p><p style=\"margin:6px 0px 0px 0px; "
                                  "font-family:'Lucida Grande'; font-size:12pt; color:#0f0f0f;\">%2</p>")
                       .arg(Tr("Create Image"),
                            Tr("Create an exact sector by sector replica of your complete drive or a particular "
                               "region of your drive. This image can be used any time to recover data and is useful "
                               "in case your drive has developed bad sectors.")));
    return label;
}

QPushButton *ImagingLook::TextButton(const QString &text, QWidget *parent)
{
    auto *b = new QPushButton(text, parent);
    b->setFixedSize(117, 32);
    b->setFocusPolicy(Qt::NoFocus);
    QFont font(QStringLiteral("Arial"));
    font.setPixelSize(13);
    font.setBold(true);
    b->setFont(font);
    const QString face = QStringLiteral(":/images/Resources/img_BigBlankButton.png");
    // One picture serves every state, and only the text colour tells a disabled button: its rule
    // sets no image, so the face from the first rule remains.
    b->setStyleSheet(QStringLiteral("QPushButton{border-image: url(%1); color: #2a2a2a;}"
                                    "QPushButton:disabled{color: #b4b4b4;}")
                         .arg(face));
    return b;
}
