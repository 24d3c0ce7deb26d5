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
    : Card(parent, 12)
{
    setObjectName(QStringLiteral("recordingsCard"));
    setAccessibleName(QStringLiteral("History & Recordings"));
    QVBoxLayout *column = content();
    column->setContentsMargins(18, 6, 18, 6);
    column->setSpacing(0);
    for (int i = 0; i < recordings.size(); ++i) {
        if (i > 0)
            column->addWidget(new Divider(this));
        column->addWidget(_buildRow(i, recordings.at(i)));
    }
}

QWidget *RecordingsCard::_buildRow(int index, const Recording &recording)
{
    auto *row = new QWidget(this);
    row->setObjectName(QStringLiteral("recording:%1").arg(index));
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 12, 0, 12);
    layout->setSpacing(14);
    layout->addWidget(new IconBadge(QStringLiteral("videocam"), QColor::fromRgba(AppTheme::accent), 20, 40,
                                    IconBadge::Look{QColor::fromRgba(AppTheme::windowBackground),
                                                    QColor::fromRgba(AppTheme::border), 8},
                                    row),
                      0, Qt::AlignVCenter);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(3);
    QLabel *title = textLabel(recording.title, AppTheme::uiFont(14, QFont::DemiBold), AppTheme::white, row);
    title->setObjectName(QStringLiteral("recordingTitle"));
    title->setWordWrap(true);
    texts->addWidget(title);
    QLabel *detail = textLabel(SessionList::detailLine(recording), AppTheme::uiFont(12), AppTheme::textTertiary, row);
    detail->setObjectName(QStringLiteral("recordingDetail"));
    detail->setWordWrap(true);
    texts->addWidget(detail);
    layout->addLayout(texts, 1);

    auto *play = new IconButton(QStringLiteral("play_circle"), QStringLiteral("Play Recording"), row, 22);
    play->setGlyph(QStringLiteral("play_circle"), QColor::fromRgba(AppTheme::accent));
    auto *exportVideo = new IconButton(QStringLiteral("download"), QStringLiteral("Export Video"), row, 22);
    // The tooltip says what; the name a screen reader hears also says which recording.
    for (QToolButton *button : {static_cast<QToolButton *>(play), static_cast<QToolButton *>(exportVideo)}) {
        button->setAccessibleName(button->toolTip() + QLatin1Char(' ') + recording.title);
        layout->addWidget(button, 0, Qt::AlignVCenter);
    }
    play->setObjectName(QStringLiteral("playRecording"));
    exportVideo->setObjectName(QStringLiteral("exportVideo"));
    connect(play, &QToolButton::clicked, this, [this, index] { emit playRequested(index); });
    connect(exportVideo, &QToolButton::clicked, this, [this, index] { emit exportRequested(index); });
    return row;
}
