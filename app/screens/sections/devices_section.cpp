/*
 * Lays out a header, a filter row and a grid of device cards on a scrolling page, and keeps two
 * kinds of change apart. A chip or the search text updates _selectedFilter or _searchQuery and
 * then calls _refresh, which restyles the chips and shows or hides the cards. A resize of the
 * scroll viewport reaches eventFilter and then _updateLayout, which only turns the header and the
 * filter row between side by side and stacked. The device list is fixed at construction, so cards
 * and chips are built once and live as long as the section.
 */
#include "devices_section.h"

#include "add_device_dialog.h"
#include "device_card.h"
#include "rules/device_filter.h"
#include "screens/remote_session_dialog.h"
#include "theme/app_theme.h"
#include "widgets/card_grid_layout.h"
#include "widgets/icon.h"
#include "widgets/scroll_page.h"
#include "widgets/text_label.h"

#include <QBoxLayout>
#include <QButtonGroup>
#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>

namespace {

// Used both for the page's margins and in availableWidth; the two must agree, or the rows would
// turn at the wrong width.
constexpr int pageMargin = AppTheme::Gap::page;

} // namespace

DevicesSection::DevicesSection(const QList<ManagedDevice> &devices, QWidget *parent)
    : QWidget(parent)
    , _devices(devices)
{
    setObjectName(QStringLiteral("devicesSection"));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *scroll = new ScrollPage(this);
    _scroll = scroll;
    scroll->setObjectName(QStringLiteral("devicesScroll"));
    // _scroll has to be set before this, because eventFilter dereferences it. _updateLayout also
    // needs the header and the filter row, so no resize may be delivered until both are built
    // below.
    scroll->viewport()->installEventFilter(this);
    outer->addWidget(scroll);

    auto *page = new QWidget(scroll);
    page->setObjectName(QStringLiteral("devicesPage"));
    auto *column = new QVBoxLayout(page);
    column->setContentsMargins(pageMargin, pageMargin, pageMargin, pageMargin);
    column->setSpacing(0);
    column->addWidget(_buildHeader());
    column->addSpacing(AppTheme::Gap::wide);
    column->addWidget(_buildFilterRow());
    column->addSpacing(AppTheme::Gap::wide);
    column->addWidget(_buildGrid());
    // Keeps the rows at the top when the filter leaves few cards or none.
    column->addStretch(1);
    // The page gets its layout and contents first: QScrollArea does not show a widget whose layout
    // is added after setWidget. The scroll area owns the page from here on.
    scroll->setWidget(page);

    // Needs the chips and the cards in place. It checks the chip of the initial filter, "ALL", as
    // none is checked until now.
    _refresh();
}

QWidget *DevicesSection::_buildHeader()
{
    _header = new QWidget(this);
    _header->setObjectName(QStringLiteral("devicesHeader"));
    _headerLayout = new QBoxLayout(QBoxLayout::LeftToRight, _header);
    _headerLayout->setContentsMargins(0, 0, 0, 0);
    _headerLayout->setSpacing(AppTheme::Gap::loose);

    _headerTexts = new QWidget(_header);
    auto *texts = new QVBoxLayout(_headerTexts);
    texts->setContentsMargins(0, 0, 0, 0);
    texts->setSpacing(AppTheme::Gap::tight);
    texts->addWidget(textLabel(QStringLiteral("Managed Devices & Systems"),
                               AppTheme::uiFont(AppTheme::FontSize::sectionTitle, AppTheme::Weight::bold),
                               AppTheme::white, _headerTexts));
    // Every device is counted, whatever the filter and the search.
    QLabel *count = textLabel(DeviceFilter::headerLine(_devices.size()), AppTheme::uiFont(AppTheme::FontSize::body),
                              AppTheme::textTertiary, _headerTexts);
    count->setObjectName(QStringLiteral("deviceCount"));
    // Lets the line break on a narrow page instead of forcing the header wider.
    count->setWordWrap(true);
    texts->addWidget(count);
    _headerLayout->addWidget(_headerTexts, 1);

    auto *add = new QPushButton(Icons::icon(QStringLiteral("qr_code_scanner"), QColor::fromRgba(AppTheme::white), 16),
                                QStringLiteral("Add Device (Pair QR)"), _header);
    add->setObjectName(QStringLiteral("addDeviceButton"));
    AppTheme::setVariant(add, AppTheme::Variant::primary);
    add->setFont(AppTheme::uiFont(AppTheme::FontSize::body, AppTheme::Weight::semiBold));
    add->setCursor(Qt::PointingHandCursor);
    add->setAutoDefault(false);
    connect(add, &QPushButton::clicked, this, [this] { _showAddDeviceModal(); });
    _addButton = add;
    // The alignment keeps the button at its own width when the header is stacked; without it the
    // button would stretch across the page.
    _headerLayout->addWidget(add, 0, Qt::AlignLeft | Qt::AlignVCenter);
    return _header;
}

QWidget *DevicesSection::_buildFilterRow()
{
    _filterRow = new QWidget(this);
    _filterRow->setObjectName(QStringLiteral("filterRow"));
    _filterLayout = new QBoxLayout(QBoxLayout::LeftToRight, _filterRow);
    _filterLayout->setContentsMargins(0, 0, 0, 0);
    _filterLayout->setSpacing(AppTheme::Gap::group);

    _chipsRow = new QWidget(_filterRow);
    _chipsRow->setObjectName(QStringLiteral("filterChips"));
    auto *chips = new QHBoxLayout(_chipsRow);
    chips->setContentsMargins(0, 0, 0, 0);
    chips->setSpacing(AppTheme::Gap::related);
    _chipGroup = new QButtonGroup(this);
    _chipGroup->setExclusive(true);
    for (const DeviceFilter::Chip &chip : DeviceFilter::chips(_devices.size()))
        chips->addWidget(_buildFilterChip(chip.key, chip.label));
    chips->addStretch(1);
    // Follows the checked state, so that a screen reader's Toggle selects as a click does.
    connect(_chipGroup, &QButtonGroup::idToggled, this, [this](int index, bool checked) {
        // The group reports a change of chip twice, once for the chip that loses the check and
        // once for the one that gains it; only the second counts. The key comparison also ends the
        // call that _refresh causes when it checks a chip itself.
        const QString key = _chips.at(index)->property("filterKey").toString();
        if (!checked || key == _selectedFilter)
            return;
        // Set before _refresh, which derives the chips' state and the visible cards from it.
        _selectedFilter = key;
        _refresh();
    });
    _filterLayout->addWidget(_chipsRow, 1);
    _filterLayout->addWidget(_buildSearchBox(), 0, Qt::AlignLeft | Qt::AlignVCenter);
    return _filterRow;
}

// The key, not the label, identifies the filter: it is stored as a property, which the toggle
// handler and _refresh read back. _chipGroup and _chipsRow must exist before the first call.
QAbstractButton *DevicesSection::_buildFilterChip(const QString &key, const QString &label)
{
    auto *chip = new QPushButton(label, _chipsRow);
    chip->setObjectName(QStringLiteral("filter:") + key);
    chip->setProperty("filterKey", key);
    chip->setCheckable(true);
    chip->setAutoDefault(false);
    chip->setCursor(Qt::PointingHandCursor);
    AppTheme::setVariant(chip, AppTheme::Variant::filterChip);
    // As wide as its bold (chosen) form, so choosing a chip never moves its neighbours.
    chip->setFont(AppTheme::uiFont(AppTheme::FontSize::caption, AppTheme::Weight::bold));
    chip->setMinimumWidth(chip->sizeHint().width());
    chip->setFont(AppTheme::uiFont(AppTheme::FontSize::caption, AppTheme::Weight::medium));
    // The id is the chip's position in _chips, so it must be taken before the append: the first
    // chip gets 0, the second 1. The toggle handler looks chips up by this id.
    _chipGroup->addButton(chip, int(_chips.size()));
    _chips.append(chip);
    return chip;
}

QWidget *DevicesSection::_buildSearchBox()
{
    _searchField = new QLineEdit(_filterRow);
    _searchField->setObjectName(QStringLiteral("deviceSearch"));
    _searchField->setAccessibleName(QStringLiteral("Search devices"));
    _searchField->setPlaceholderText(QStringLiteral("Search devices..."));
    AppTheme::setVariant(_searchField, AppTheme::Variant::inset);
    _searchField->setFont(AppTheme::uiFont(AppTheme::FontSize::body));
    _searchField->setFixedSize(AppTheme::Size::searchWidth, AppTheme::Size::deviceSearchHeight);
    // The muted magnifier sits inside the box, before the text.
    auto *icon = new IconView(QStringLiteral("search"), QColor::fromRgba(AppTheme::textTertiary),
                              AppTheme::IconSize::small, _searchField);
    // A click on the magnifier goes through to the field and places the cursor there.
    icon->setAttribute(Qt::WA_TransparentForMouseEvents);
    // Placed by hand, as the field has no layout; this works because its size is fixed.
    icon->move(AppTheme::Size::searchGlyphLeft, (AppTheme::Size::deviceSearchHeight - icon->sizeHint().height()) / 2);
    _searchField->setTextMargins(icon->sizeHint().width() + AppTheme::Size::searchGlyphGap, 0, 0, 0);
    // Every change, typed or not; the text is taken whole, never trimmed.
    connect(_searchField, &QLineEdit::textChanged, this, [this](const QString &text) {
        _searchQuery = text;
        _refresh();
    });
    return _searchField;
}

QWidget *DevicesSection::_buildGrid()
{
    auto *grid = new QWidget(this);
    grid->setObjectName(QStringLiteral("deviceGrid"));
    auto *layout = new CardGridLayout(grid, AppTheme::Gap::loose, AppTheme::Gap::loose);
    // Two columns while two whole cards fit side by side (the widest card counted, hidden ones too, so that
    // filtering never changes the columns), otherwise one.
    layout->setColumnRule([this](int width) {
        int widest = 0;
        for (const DeviceCard *card : std::as_const(_cards))
            widest = qMax(widest, card->sizeHint().width());
        // Exactly enough room counts as enough. With a widest card of 400 the limit is 2 * 400 +
        // 14 = 814: a width of 814 gives two columns, 813 gives one. The cards are read at each
        // call, so the rule may be set before any exist.
        return 2 * widest + 14 <= width ? 2 : 1;
    });
    // One card per device, built once; the filter only shows and hides them.
    for (const ManagedDevice &device : _devices) {
        // The grid is the parent from the start; setVisible(true) in _refresh would open a card
        // without a parent as a window of its own.
        auto *card = new DeviceCard(device, grid);
        connect(card, &DeviceCard::sessionRequested, this,
                [this, card](const QString &protocol) { _openSession(card->device(), protocol); });
        layout->addWidget(card);
        _cards.append(card);
    }
    return grid;
}

void DevicesSection::_showAddDeviceModal()
{
    AddDeviceDialog::open(this);
}

// The protocol is the label the card emitted, taken from SessionProtocols, not the caption on the
// button.
void DevicesSection::_openSession(const ManagedDevice &device, const QString &protocol)
{
    // The address goes out as the desk ID; the section's own state does not change.
    RemoteSessionDialog::open(this, SessionRequest{
                                        .targetName = device.name,
                                        .targetDeskId = device.address,
                                        .protocol = protocol,
                                    });
}

bool DevicesSection::eventFilter(QObject *watched, QEvent *event)
{
    // Watches the viewport instead of the section, since its width is what the page really gets.
    // It already has the new size when this event arrives.
    if (watched == _scroll->viewport() && event->type() == QEvent::Resize)
        _updateLayout();
    // The event is passed on, so the scroll area still handles its own resize.
    return QWidget::eventFilter(watched, event);
}

int DevicesSection::availableWidth() const
{
    // The page keeps its scroll bar's room whether or not it scrolls, so this depends on the width alone.
    return _scroll->viewport()->width() - 2 * pageMargin;
}

void DevicesSection::_updateLayout()
{
    // Side by side while both halves fit whole; otherwise the right-hand part goes below, at the left.
    const int width = availableWidth();
    // Compares preferred widths plus the gap, and an exact fit passes: 300 + 10 + 200 fits in 510
    // but not in 509. The chips' minimum widths keep their row's preferred width steady when
    // another chip turns bold.
    const auto fits = [](const QBoxLayout *layout, const QWidget *left, const QWidget *right, int width) {
        return left->sizeHint().width() + layout->spacing() + right->sizeHint().width() <= width;
    };
    const auto header =
        fits(_headerLayout, _headerTexts, _addButton, width) ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom;
    // The direction is set only when it changes, which spares a new layout pass on each step of a
    // resize.
    if (_headerLayout->direction() != header)
        _headerLayout->setDirection(header);
    const auto filters =
        fits(_filterLayout, _chipsRow, _searchField, width) ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom;
    if (_filterLayout->direction() != filters)
        _filterLayout->setDirection(filters);
}

// Brings chips and cards in line with _selectedFilter and _searchQuery. It works from the full
// state, not from what changed, so calling it again does no harm.
void DevicesSection::_refresh()
{
    for (QAbstractButton *chip : std::as_const(_chips)) {
        const bool selected = chip->property("filterKey").toString() == _selectedFilter;
        // After a click the states already match. In the constructor this checks the first chip,
        // and the toggle handler returns early because the key is already selected.
        if (chip->isChecked() != selected)
            chip->setChecked(selected);
        chip->setFont(AppTheme::uiFont(AppTheme::FontSize::caption,
                                       selected ? AppTheme::Weight::bold : AppTheme::Weight::medium));
    }
    // A card must pass the chip and the search together. Hidden cards stay in the grid and return
    // when the filter allows them.
    for (DeviceCard *card : std::as_const(_cards))
        card->setVisible(DeviceFilter::passes(card->device(), _selectedFilter, _searchQuery));
}
