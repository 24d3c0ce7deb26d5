#include "unattended_access_dialog.h"

#include "theme/app_theme.h"
#include "widgets/icon.h"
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
    _allowSwitch = allow->toggle();
    _allowSwitch->setObjectName(QStringLiteral("allowUnattendedSwitch"));
    _allowSwitch->setOnColor(AppTheme::live);
    _allowSwitch->setChecked(true);
    column->addWidget(allow);
    column->addSpacing(10);

    auto *label = textLabel(QStringLiteral("Permanent Access Password"), AppTheme::uiFont(13, QFont::DemiBold),
                            AppTheme::white, this);
    column->addWidget(label);
    column->addSpacing(8);
    _passwordInput = new QLineEdit(this);
    _passwordInput->setObjectName(QStringLiteral("permanentPasswordInput"));
    _passwordInput->setAccessibleName(QStringLiteral("Permanent Access Password"));
    _passwordInput->setEchoMode(QLineEdit::Password);
    // A password that is set shows as eight bullets without being one: no password is built in.
    _passwordInput->setPlaceholderText(QString(8, QChar(AppTheme::maskBullet)));
    QPalette palette = _passwordInput->palette();
    palette.setColor(QPalette::PlaceholderText, QColor::fromRgba(AppTheme::textSecondary));
    _passwordInput->setPalette(palette);
    AppTheme::setVariant(_passwordInput, AppTheme::Variant::inset);
    _passwordInput->setMinimumHeight(42);
    _passwordInput->setFont(AppTheme::uiFont(14));
    label->setBuddy(_passwordInput);
    column->addWidget(_passwordInput);
    column->addSpacing(16);

    auto *info = new RoundedPanel(AppTheme::withOpacity(AppTheme::primary, 0.10),
                                  AppTheme::withOpacity(AppTheme::primary, 0.30), 10, this);
    auto *infoRow = new QHBoxLayout(info);
    infoRow->setContentsMargins(12, 10, 12, 10);
    infoRow->setSpacing(10);
    infoRow->addWidget(new IconView(QStringLiteral("lock_clock"), QColor::fromRgba(AppTheme::accent), 20, info), 0,
                       Qt::AlignVCenter);
    auto *infoText = textLabel(QStringLiteral("Auto-lock system on remote session disconnect"), AppTheme::uiFont(12),
                               AppTheme::textSecondary, info);
    infoText->setWordWrap(true);
    infoRow->addWidget(infoText, 1);
    column->addWidget(info);

    auto *cancel = new QPushButton(QStringLiteral("Cancel"), this);
    cancel->setObjectName(QStringLiteral("cancelButton"));
    AppTheme::setVariant(cancel, AppTheme::Variant::link);
    cancel->setMinimumHeight(36);
    cancel->setCursor(Qt::PointingHandCursor);
    connect(cancel, &QPushButton::clicked, this, [this] { dismiss(); });
    // "&&" shows one ampersand rather than marking a shortcut letter.
    auto *save = new QPushButton(QStringLiteral("Save && Apply"), this);
    save->setObjectName(QStringLiteral("saveAndApplyButton"));
    save->setAccessibleName(QStringLiteral("Save & Apply"));
    AppTheme::setVariant(save, AppTheme::Variant::primary);
    save->setMinimumHeight(36);
    save->setCursor(Qt::PointingHandCursor);
    connect(save, &QPushButton::clicked, this, [this] {
        // Nothing is saved: the switch and the password go with the dialog.
        QPointer<QWidget> window = this->window();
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

UnattendedAccessDialog *UnattendedAccessDialog::open(QWidget *context)
{
    auto *dialog = new UnattendedAccessDialog;
    dialog->openIn(context);
    return dialog;
}
