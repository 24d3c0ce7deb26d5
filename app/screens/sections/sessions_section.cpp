/*
 * Builds a scrolling page with a header, two sub-tabs and one body per tab, and keeps its widgets
 * in step with `_selectedTab` and `_activeSessions`. The constructor creates the widgets from the
 * two lists and ends in `_refresh`, which derives tab labels and visibility from that state.
 * Signals from the cards and the recordings list come back to small handlers. Only a disconnect
 * changes data: it shortens the session list and the card list together before refreshing. Width
 * is handled apart from this, by resize events of the scroll viewport that lead to
 * `_updateLayout`.
 */
#include "sessions_section.h"

#include "active_session_card.h"
#include "recordings_card.h"
#include "rules/session_list.h"
#include "screens/remote_session_dialog.h"
#include "theme/app_theme.h"
#include "widgets/empty_state.h"
#include "widgets/notice_host.h"
#include "widgets/rounded_panel.h"
#include "widgets/scroll_page.h"
#include "widgets/text_label.h"

#include <QApplication>
#include <QBoxLayout>
#include <QEvent>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QTabBar>

namespace {

// Used both for the page's layout margins and in `availableWidth`, so the two have to change
// together.
constexpr int pageMargin = AppTheme::Gap::page;

// A tab's label shows an ampersand only when it is doubled; a single one would mark a keyboard mnemonic.
QString tabText(const QString &label)
{
    // `replace` edits in place, hence the copy of the const argument: "A & B" becomes "A && B".
    QString text = label;
    return text.replace(QLatin1Char('&'), QLatin1String("&&"));
}

} // namespace

// The lists are filled before the body runs because `_buildHeader` counts them for the tab labels
// and `_buildActivePage` makes a card from each session.
SessionsSection::SessionsSection(QWidget *parent)
    : QWidget(parent)
    , _activeSessions(sampleActiveSessions())
    , _recordings(sampleRecordings())
{
    setObjectName(QStringLiteral("sessionsSection"));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *scroll = new ScrollPage(this);
    _scroll = scroll;
    scroll->setObjectName(QStringLiteral("sessionsScroll"));
    // `_updateLayout` reads the header widgets made further down. Qt holds back the resize event
    // of a hidden widget until it is shown, so the first one finds them in place.
    scroll->viewport()->installEventFilter(this);
    outer->addWidget(scroll);

    auto *page = new QWidget(scroll);
    page->setObjectName(QStringLiteral("sessionsPage"));
    auto *column = new QVBoxLayout(page);
    column->setContentsMargins(pageMargin, pageMargin, pageMargin, pageMargin);
    column->setSpacing(0);
    column->addWidget(_buildHeader());
    column->addSpacing(AppTheme::Gap::section);
    column->addWidget(_buildActivePage());
    // The indexes this card sends are used as positions in `_recordings`; that list is const, so a
    // position keeps its meaning for the section's whole life.
    _recordingsCard = new RecordingsCard(_recordings, page);
    connect(_recordingsCard, &RecordingsCard::playRequested, this, [this](int index) { _play(index); });
    connect(_recordingsCard, &RecordingsCard::exportRequested, this, [this](int index) { _export(index); });
    column->addWidget(_recordingsCard);
    // Takes the spare height, so a short list stays at the top of the page.
    column->addStretch(1);
    scroll->setWidget(page);

    // Until this runs neither body is hidden, and both would appear one below the other.
    _refresh();
}

QWidget *SessionsSection::_buildHeader()
{
    auto *header = new QWidget(this);
    header->setObjectName(QStringLiteral("sessionsHeader"));
    // A plain QBoxLayout, because `_updateLayout` turns its direction between a row and a column.
    _headerLayout = new QBoxLayout(QBoxLayout::LeftToRight, header);
    _headerLayout->setContentsMargins(0, 0, 0, 0);
    _headerLayout->setSpacing(AppTheme::Gap::loose);

    _headerTexts = new QWidget(header);
    auto *texts = new QVBoxLayout(_headerTexts);
    texts->setContentsMargins(0, 0, 0, 0);
    texts->setSpacing(AppTheme::Gap::tight);
    texts->addWidget(textLabel(QStringLiteral("Active Sessions & Recordings"),
                               AppTheme::uiFont(AppTheme::FontSize::sectionTitle, AppTheme::Weight::bold),
                               AppTheme::white, _headerTexts));
    QLabel *line = textLabel(
        QStringLiteral("Monitor ongoing remote sessions, latency, and access historical encrypted recordings"),
        AppTheme::uiFont(AppTheme::FontSize::body), AppTheme::textTertiary, _headerTexts);
    line->setWordWrap(true);
    texts->addWidget(line);
    _headerLayout->addWidget(_headerTexts, 1);

    _tabBox = new RoundedPanel(QColor::fromRgba(AppTheme::windowBackground), QColor::fromRgba(AppTheme::border),
                               AppTheme::Radius::tile, header);
    _tabBox->setObjectName(QStringLiteral("subTabBox"));
    auto *box = new QHBoxLayout(_tabBox);
    box->setContentsMargins(AppTheme::Padding::tabBox);
    _tabs = new QTabBar(_tabBox);
    _tabs->setObjectName(QStringLiteral("subTabs"));
    _tabs->setAccessibleName(QStringLiteral("Sessions view"));
    AppTheme::setVariant(_tabs, AppTheme::Variant::subTabs);
    _tabs->setDrawBase(false);
    _tabs->setExpanding(false);
    // With neither scroll buttons nor elided text the bar asks for the full width of both labels,
    // which is what `_updateLayout` measures through `_tabBox`.
    _tabs->setUsesScrollButtons(false);
    _tabs->setElideMode(Qt::ElideNone);
    _tabs->setCursor(Qt::PointingHandCursor);
    _tabs->setFont(AppTheme::uiFont(AppTheme::FontSize::body, AppTheme::Weight::medium));
    // Inserting the first tab makes it current at once. The handler is connected only afterwards,
    // as `_refresh` needs pages that do not exist yet.
    _buildSubTab(0, SessionList::activeTabLabel(_activeSessions.size()));
    _buildSubTab(1, SessionList::historyTabLabel(_recordings.size()));
    // However the tab was chosen: a click, the arrow keys, or a screen reader's Press on the tab.
    connect(_tabs, &QTabBar::currentChanged, this, [this](int index) {
        if (index < 0 || index == _selectedTab)
            return;
        // Stored before the refresh, which would otherwise put the bar back on the old tab.
        _selectedTab = index;
        _refresh();
    });
    box->addWidget(_tabs);
    _headerLayout->addWidget(_tabBox, 0, Qt::AlignLeft | Qt::AlignVCenter);
    return header;
}

void SessionsSection::_buildSubTab(int index, const QString &label)
{
    // The positions must stay 0 for active and 1 for history, since `_refresh` tells the tabs
    // apart by these numbers.
    _tabs->insertTab(index, tabText(label));
}

QWidget *SessionsSection::_buildActivePage()
{
    _activePage = new QWidget(this);
    _activePage->setObjectName(QStringLiteral("activeSessions"));
    _cardsLayout = new QVBoxLayout(_activePage);
    _cardsLayout->setContentsMargins(0, 0, 0, 0);
    _cardsLayout->setSpacing(AppTheme::Gap::group);
    // One card per session, built once; a disconnect takes its card away and leaves the others as they are.
    for (const ActiveSession &session : std::as_const(_activeSessions)) {
        auto *card = new ActiveSessionCard(session, _activePage);
        // Capturing the raw pointer works because the card is also the sender: its connections end
        // when it is destroyed.
        connect(card, &ActiveSessionCard::switchRequested, this, [this, card] { _switchToWindow(card->session()); });
        connect(card, &ActiveSessionCard::disconnectRequested, this, [this, card] { _disconnect(card->session()); });
        _cardsLayout->addWidget(card);
        _cards.append(card);
    }
    // The empty list's text, centred with room above and below.
    _emptyState = new EmptyState(QStringLiteral("No active remote sessions currently."),
                                 AppTheme::uiFont(AppTheme::FontSize::large), AppTheme::textTertiary,
                                 AppTheme::Gap::emptySessions, _activePage);
    _emptyState->label()->setObjectName(QStringLiteral("noActiveSessions"));
    // Shares the layout with the cards and stays there; `_refresh` shows it once the last session
    // is gone.
    _cardsLayout->addWidget(_emptyState);
    return _activePage;
}

void SessionsSection::_switchToWindow(const ActiveSession &session)
{
    // Dials the session's address, always as a remote desktop; the list stays as it is.
    RemoteSessionDialog::open(this, SessionRequest{
                                        .targetName = session.target,
                                        .targetDeskId = session.ip,
                                        .protocol = SessionList::switchProtocol(session),
                                    });
}

// Removes by id from both lists, then repairs the focus and shows the notice.
void SessionsSection::_disconnect(const ActiveSession &session)
{
    // A copy: the record goes from the list, and its card with it.
    const ActiveSession removed = session;
    // Looked up before any card is hidden, since hiding the focused one moves the focus. -1 means
    // no card held it.
    int focusedAt = -1;
    for (int i = 0; i < _cards.size(); ++i) {
        if (_cards.at(i)->isAncestorOf(QApplication::focusWidget()))
            focusedAt = i;
    }
    SessionList::disconnect(_activeSessions, removed.id);
    // Runs backwards so that `removeAt` does not shift cards still to be visited.
    for (int i = int(_cards.size()) - 1; i >= 0; --i) {
        ActiveSessionCard *card = _cards.at(i);
        if (card->session().id != removed.id)
            continue;
        _cards.removeAt(i);
        card->hide();
        // The call comes from this card's own signal, so deleting it here would destroy the sender
        // while it is still emitting. Hiding it first frees its place in the layout at once.
        card->deleteLater();
    }
    _refresh();
    // The keyboard stays in the list: on the card that took the removed one's place, else on the tabs.
    if (focusedAt >= 0) {
        // With three cards and the last one removed, qMin(2, 1) picks the new last card; with the
        // first removed, index 0 is now the card that followed it.
        if (!_cards.isEmpty())
            _cards.at(qMin(focusedAt, int(_cards.size()) - 1))->disconnectButton()->setFocus(Qt::OtherFocusReason);
        else
            _tabs->setFocus(Qt::OtherFocusReason);
    }
    NoticeHost::show(this, Notice{.text = SessionList::disconnectedNotice(removed)});
}

void SessionsSection::_play(int index)
{
    NoticeHost::show(this, Notice{.text = SessionList::playingNotice(_recordings.at(index))});
}

void SessionsSection::_export(int index)
{
    NoticeHost::show(this, Notice{.text = SessionList::exportingNotice(_recordings.at(index))});
}

// Only observes: the base call returns false, so the viewport still handles its resize.
bool SessionsSection::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == _scroll->viewport() && event->type() == QEvent::Resize)
        _updateLayout();
    return QWidget::eventFilter(watched, event);
}

int SessionsSection::availableWidth() const
{
    // The page keeps its scroll bar's room whether or not it scrolls, so this depends on the width alone.
    return _scroll->viewport()->width() - 2 * pageMargin;
}

void SessionsSection::_updateLayout()
{
    // The header test adds up the children's size hints, not their current arrangement. Texts of
    // 500, a gap of 20 and tabs of 250 stay in a row at 770 and stack at 769.
    const int width = availableWidth();
    const bool headerFits =
        _headerTexts->sizeHint().width() + _headerLayout->spacing() + _tabBox->sizeHint().width() <= width;
    const auto direction = headerFits ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom;
    if (_headerLayout->direction() != direction)
        _headerLayout->setDirection(direction);
    // Each card is compared with its own needed width, so some may stack while others stay side by
    // side.
    for (ActiveSessionCard *card : std::as_const(_cards))
        card->setStacked(width < card->sideBySideWidth());
}

void SessionsSection::_refresh()
{
    _tabs->setTabText(0, tabText(SessionList::activeTabLabel(_activeSessions.size())));
    _tabs->setTabText(1, tabText(SessionList::historyTabLabel(_recordings.size())));
    // The `currentChanged` this may cause is ignored by the handler, because the index then equals
    // `_selectedTab`.
    if (_tabs->currentIndex() != _selectedTab)
        _tabs->setCurrentIndex(_selectedTab);
    _activePage->setVisible(_selectedTab == 0);
    _emptyState->setVisible(_activeSessions.isEmpty());
    _recordingsCard->setVisible(_selectedTab == 1);
}
