/*
 * Lays out a list of recordings as rows in a card and turns presses on a row's buttons into
 * signals. The constructor walks the list once and _buildRow() makes each row; nothing here
 * rebuilds rows later. A recording's list position is its identity throughout: it names the row,
 * is captured by the button handlers and goes out with playRequested and exportRequested.
 */
#include "recordings_card.h"

#include "rules/session_list.h"
#include "theme/app_theme.h"
#include "widgets/divider.h"
#include "widgets/icon.h"
#include "widgets/icon_badge.h"
#include "widgets/icon_button.h"
#include "widgets/text_label.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>
#include <QVBoxLayout>

RecordingsCard::RecordingsCard(const QList<Recording> &recordings, QWidget *parent)
    : Card(parent)
{
    setObjectName(QStringLiteral("recordingsCard"));
    setAccessibleName(QStringLiteral("History & Recordings"));
    QVBoxLayout *column = content();
    column->setContentsMargins(AppTheme::Padding::recordings);
    column->setSpacing(0);
    // The divider goes before each row except the first, so three recordings give two dividers,
    // and an empty list leaves the card without rows or lines.
    for (int i = 0; i < recordings.size(); ++i) {
        if (i > 0)
            column->addWidget(new Divider(this));
        column->addWidget(_buildRow(i, recordings.at(i)));
    }
}

QWidget *RecordingsCard::_buildRow(int index, const Recording &recording)
{
    auto *row = new QWidget(this);
    // The position makes the row's name distinct, as in "recording:0". The labels and buttons
    // inside carry the same names in each row, so a lookup by those names has to start from the
    // row.
    row->setObjectName(QStringLiteral("recording:%1").arg(index));
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(AppTheme::Padding::listRow);
    layout->setSpacing(AppTheme::Gap::loose);
    layout->addWidget(new IconBadge(QStringLiteral("videocam"), QColor::fromRgba(AppTheme::accent),
                                    AppTheme::IconSize::medium, AppTheme::BadgeSize::recording,
                                    IconBadge::Look{QColor::fromRgba(AppTheme::windowBackground),
                                                    QColor::fromRgba(AppTheme::border), AppTheme::Radius::field},
                                    row),
                      0, Qt::AlignVCenter);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(AppTheme::Gap::close);
    QLabel *title = textLabel(recording.title, AppTheme::uiFont(AppTheme::FontSize::large, AppTheme::Weight::semiBold),
                              AppTheme::white, row);
    title->setObjectName(QStringLiteral("recordingTitle"));
    title->setWordWrap(true);
    texts->addWidget(title);
    QLabel *detail = textLabel(SessionList::detailLine(recording), AppTheme::uiFont(AppTheme::FontSize::caption),
                               AppTheme::textTertiary, row);
    detail->setObjectName(QStringLiteral("recordingDetail"));
    detail->setWordWrap(true);
    texts->addWidget(detail);
    // The stretch gives the texts the width left by the badge and the buttons, and the long ones
    // wrap inside it.
    layout->addLayout(texts, 1);

    auto *play = new IconButton(QStringLiteral("play_circle"), QStringLiteral("Play Recording"), row, 22);
    // Sets the same glyph again for its colour: play stands out in the accent, export keeps the
    // button's own default.
    play->setGlyph(QStringLiteral("play_circle"), QColor::fromRgba(AppTheme::accent));
    auto *exportVideo = new IconButton(QStringLiteral("download"), QStringLiteral("Export Video"), row, 22);
    // The tooltip says what; the name a screen reader hears also says which recording.
    for (QToolButton *button : {static_cast<QToolButton *>(play), static_cast<QToolButton *>(exportVideo)}) {
        // A recording titled "Demo" gives "Play Recording Demo" and "Export Video Demo". The
        // tooltip is read back here, so it must be set before this loop.
        button->setAccessibleName(button->toolTip() + QLatin1Char(' ') + recording.title);
        layout->addWidget(button, 0, Qt::AlignVCenter);
    }
    play->setObjectName(QStringLiteral("playRecording"));
    exportVideo->setObjectName(QStringLiteral("exportVideo"));
    // The index is captured by value and stays the position in the list given to the constructor.
    // A receiver that looks the recording up must use a list in that same order.
    connect(play, &QToolButton::clicked, this, [this, index] { emit playRequested(index); });
    connect(exportVideo, &QToolButton::clicked, this, [this, index] { emit exportRequested(index); });
    return row;
}
