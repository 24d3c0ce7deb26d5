/*
 * Fills a DialogPanel with a switch, a password field, an information box and two buttons. The
 * constructor puts the settings into body() and the buttons into buttons(); open() makes a dialog
 * and shows it for a given widget. Cancel only dismisses the dialog, while the other button
 * dismisses it and then shows a notice in the window it was in.
 */
#include "unattended_access_dialog.h"

#include "theme/app_theme.h"
#include "widgets/icon.h"
#include "widgets/info_box.h"
#include "widgets/notice_host.h"
#include "widgets/rounded_panel.h"
#include "widgets/text_label.h"
#include "widgets/toggle_switch.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

UnattendedAccessDialog::UnattendedAccessDialog(QWidget *parent)
    : DialogPanel({.icon = QStringLiteral("shield"),
                   .title = QStringLiteral("Unattended Access Settings"),
                   .iconOnTile = false},
                  QSize(420, 560), parent)
{
    setObjectName(QStringLiteral("unattendedAccessDialog"));
    QVBoxLayout *column = body();

    auto *allow = new ToggleSwitchRow(QStringLiteral("Allow Unattended Access"),
                                      QStringLiteral("Allow authorized users to connect when device is locked"), this);
    // The switch belongs to its row widget; the pointer is kept only to reach it.
    _allowSwitch = allow->toggle();
    _allowSwitch->setObjectName(QStringLiteral("allowUnattendedSwitch"));
    _allowSwitch->setOnColor(AppTheme::live);
    // Each new dialog starts with the switch on.
    _allowSwitch->setChecked(true);
    column->addWidget(allow);
    column->addSpacing(AppTheme::Gap::row);

    auto *label =
        textLabel(QStringLiteral("Permanent Access Password"),
                  AppTheme::uiFont(AppTheme::FontSize::body, AppTheme::Weight::semiBold), AppTheme::white, this);
    column->addWidget(label);
    column->addSpacing(AppTheme::Gap::related);
    _passwordInput = new QLineEdit(this);
    _passwordInput->setObjectName(QStringLiteral("permanentPasswordInput"));
    _passwordInput->setAccessibleName(QStringLiteral("Permanent Access Password"));
    _passwordInput->setEchoMode(QLineEdit::Password);
    // A password that is set shows as eight bullets without being one: no password is built in.
    _passwordInput->setPlaceholderText(QString(8, QChar(AppTheme::maskBullet)));
    // palette() gives a read-only reference, so a copy is changed and set again. Only the
    // placeholder's colour differs; the other colours stay as they were.
    QPalette palette = _passwordInput->palette();
    palette.setColor(QPalette::PlaceholderText, QColor::fromRgba(AppTheme::textSecondary));
    _passwordInput->setPalette(palette);
    AppTheme::setVariant(_passwordInput, AppTheme::Variant::inset);
    _passwordInput->setMinimumHeight(AppTheme::Size::largeButton);
    _passwordInput->setFont(AppTheme::uiFont(AppTheme::FontSize::large));
    // Ties the label to the field, so that assistive tools can tell what the field is for.
    label->setBuddy(_passwordInput);
    column->addWidget(_passwordInput);
    column->addSpacing(AppTheme::Gap::block);

    column->addWidget(new InfoBox({QStringLiteral("lock_clock"), AppTheme::IconSize::medium},
                                  QStringLiteral("Auto-lock system on remote session disconnect"), this));

    auto *cancel = new QPushButton(QStringLiteral("Cancel"), this);
    cancel->setObjectName(QStringLiteral("cancelButton"));
    AppTheme::setVariant(cancel, AppTheme::Variant::link);
    cancel->setMinimumHeight(AppTheme::Size::button);
    cancel->setCursor(Qt::PointingHandCursor);
    connect(cancel, &QPushButton::clicked, this, [this] { dismiss(); });
    // "&&" shows one ampersand rather than marking a shortcut letter.
    auto *save = new QPushButton(QStringLiteral("Save && Apply"), this);
    save->setObjectName(QStringLiteral("saveAndApplyButton"));
    // Set separately because the button's text holds the doubled ampersand, which should not be
    // part of the spoken name.
    save->setAccessibleName(QStringLiteral("Save & Apply"));
    AppTheme::setVariant(save, AppTheme::Variant::primary);
    save->setMinimumHeight(AppTheme::Size::button);
    save->setCursor(Qt::PointingHandCursor);
    connect(save, &QPushButton::clicked, this, [this] {
        // Nothing is saved: the switch and the password go with the dialog.
        QPointer<QWidget> window = this->window();
        // The window is looked up before this call, while the dialog is still inside it. After it,
        // the code uses only local variables and no member, so it does not matter whether the
        // dialog still exists. The QPointer turns null if the window itself is destroyed
        // meanwhile, and then no notice is shown.
        dismiss();
        if (!window)
            return;
        Notice notice;
        notice.text = QStringLiteral("Unattended Access configuration saved!");
        notice.background = QColor::fromRgba(AppTheme::acceptGreen);
        NoticeHost::show(window, notice);
    });
    buttons()->addWidget(cancel);
    buttons()->addWidget(save);
}

// The dialog is created without a parent, and openIn() receives the context to open it in. Each
// call makes another dialog, so nothing typed in an earlier one comes back.
UnattendedAccessDialog *UnattendedAccessDialog::open(QWidget *context)
{
    auto *dialog = new UnattendedAccessDialog;
    dialog->openIn(context);
    return dialog;
}
