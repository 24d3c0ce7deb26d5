/*
 * Builds a card with two halves in one QBoxLayout, the summary of a session and its two buttons,
 * and lets the owner turn that layout's direction. The constructor creates the widgets from the
 * card's own copy of the session and forwards the button clicks as signals. An owner compares its
 * available width with sideBySideWidth() and passes the result to setStacked(); nothing here does
 * so on its own.
 */
#include "active_session_card.h"

#include "rules/session_list.h"
#include "theme/app_theme.h"
#include "widgets/elided_label.h"
#include "widgets/icon.h"
#include "widgets/icon_badge.h"
#include "widgets/text_label.h"

#include <QBoxLayout>
#include <QLabel>
#include <QPushButton>

namespace {

// The narrowest the texts get while the buttons stand beside them.
constexpr int textsMinimum = 280;

} // namespace

ActiveSessionCard::ActiveSessionCard(const ActiveSession &session, QWidget *parent)
    : Card(parent)
    , _session(session)
{
    // The session's id makes the name distinct for each session, while the accessible name carries
    // the readable target.
    setObjectName(QStringLiteral("sessionCard:") + session.id);
    setAccessibleName(session.target);
    QVBoxLayout *outer = content();
    outer->setContentsMargins(AppTheme::Padding::activeSession);
    _layout = new QBoxLayout(QBoxLayout::LeftToRight);
    _layout->setSpacing(AppTheme::Gap::block);
    outer->addLayout(_layout);

    // The badge and texts sit in a widget of their own, so that turning the outer layout moves
    // them as one item and their inner arrangement stays the same.
    _summary = new QWidget(this);
    auto *summary = new QHBoxLayout(_summary);
    summary->setContentsMargins(0, 0, 0, 0);
    summary->setSpacing(AppTheme::Gap::loose);
    summary->addWidget(new IconBadge(QStringLiteral("desktop_windows"), AppTheme::primary, AppTheme::IconSize::tile,
                                     AppTheme::Size::sessionBadge, _summary),
                       0, Qt::AlignTop);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(AppTheme::Gap::tight);
    auto *titleRow = new QHBoxLayout;
    titleRow->setSpacing(AppTheme::Gap::related);
    // Whole while there is room, cut with an ellipsis beyond; the full target stays its accessible name.
    auto *target = new ElidedLabel(session.target, AppTheme::uiFont(AppTheme::FontSize::larger, AppTheme::Weight::bold),
                                   AppTheme::white, _summary);
    target->setObjectName(QStringLiteral("sessionTarget"));
    target->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    titleRow->addWidget(target, 0, Qt::AlignVCenter);
    QLabel *latency =
        textLabel(session.latency, AppTheme::uiFont(AppTheme::FontSize::small, AppTheme::Weight::semiBold),
                  AppTheme::live, _summary);
    latency->setObjectName(QStringLiteral("sessionLatency"));
    latency->setAccessibleName(QStringLiteral("Latency ") + session.latency);
    AppTheme::setTag(latency, AppTheme::Tag::live);
    titleRow->addWidget(latency, 0, Qt::AlignVCenter);
    // The stretch takes the spare width, which keeps the latency tag right behind the target
    // instead of at the far edge.
    titleRow->addStretch(1);
    texts->addLayout(titleRow);
    QLabel *detail = textLabel(SessionList::detailLine(session), AppTheme::uiFont(AppTheme::FontSize::caption),
                               AppTheme::textTertiary, _summary);
    detail->setObjectName(QStringLiteral("sessionDetail"));
    detail->setWordWrap(true);
    texts->addWidget(detail);
    summary->addLayout(texts, 1);
    _layout->addWidget(_summary, 1);

    _buttons = new QWidget(this);
    auto *buttons = new QHBoxLayout(_buttons);
    buttons->setContentsMargins(0, 0, 0, 0);
    buttons->setSpacing(AppTheme::Gap::row);
    _switchButton = new QPushButton(QStringLiteral("Switch to Window"), _buttons);
    _switchButton->setObjectName(QStringLiteral("switchToWindow"));
    AppTheme::setVariant(_switchButton, AppTheme::Variant::primary);
    _disconnectButton = new QPushButton(QStringLiteral("Disconnect"), _buttons);
    _disconnectButton->setObjectName(QStringLiteral("disconnect"));
    AppTheme::setVariant(_disconnectButton, AppTheme::Variant::outlineDanger);
    for (QPushButton *button : {_switchButton, _disconnectButton}) {
        // Says what and whom: "Disconnect Office-PC (Windows 11)".
        button->setAccessibleName(button->text() + QLatin1Char(' ') + session.target);
        button->setFont(AppTheme::uiFont(AppTheme::FontSize::body, AppTheme::Weight::semiBold));
        button->setFixedHeight(AppTheme::Size::button);
        button->setCursor(Qt::PointingHandCursor);
        // An auto-default button inside a QDialog could be pressed by Enter from another field;
        // here that could end a session.
        button->setAutoDefault(false);
        buttons->addWidget(button);
    }
    connect(_switchButton, &QPushButton::clicked, this, &ActiveSessionCard::switchRequested);
    connect(_disconnectButton, &QPushButton::clicked, this, &ActiveSessionCard::disconnectRequested);
    _layout->addWidget(_buttons, 0, Qt::AlignRight | Qt::AlignVCenter);
}

// Adds up fixed parts, the badge and the button row's size hint, never the card's present width or
// direction. The result is therefore the same whether the card is stacked or not, so a caller
// comparing against it does not flip back and forth.
int ActiveSessionCard::sideBySideWidth() const
{
    const QMargins padding = AppTheme::Padding::activeSession;
    return padding.left() + padding.right() + AppTheme::Size::sessionBadge + _summary->layout()->spacing() +
           textsMinimum + _layout->spacing() + _buttons->sizeHint().width();
}

void ActiveSessionCard::setStacked(bool stacked)
{
    const auto direction = stacked ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight;
    // Repeating the current state leaves the layout alone, so this can be called on every resize.
    if (_layout->direction() != direction)
        _layout->setDirection(direction);
}
