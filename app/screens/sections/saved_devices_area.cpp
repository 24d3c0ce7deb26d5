/*
 * Shows the saved devices as cards under a header with search, sorting and a list or grid switch.
 * The cards are built once in the constructor; from then on each change of query, sort, view or
 * favourites is stored in its field and _refresh() brings the widgets in line with the fields.
 * _cards keeps the order of savedDevices(), so an index from SavedDeviceList names the record and
 * its card alike. Resizing takes a separate path, through _updateHeaderLayout(), which puts the
 * header on one line or two.
 */
#include "saved_devices_area.h"

#include "models/saved_device.h"
#include "rules/saved_device_list.h"
#include "saved_device_card.h"
#include "theme/app_theme.h"
#include "widgets/card_grid_layout.h"
#include "widgets/empty_state.h"
#include "widgets/icon.h"
#include "widgets/icon_button.h"
#include "widgets/notice_host.h"
#include "widgets/text_label.h"

#include <QAction>
#include <QActionGroup>
#include <QBoxLayout>
#include <QButtonGroup>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QResizeEvent>

namespace {

constexpr int searchWidth = AppTheme::Size::searchWidth; // beside the title; below it, the field takes the free width
constexpr int headerGap = AppTheme::Gap::page;

} // namespace

// Builds the header first, then the cards and the empty text, and ends with _refresh(), which
// reads widgets from all three. Calling _refresh() earlier would reach pointers that are not set
// yet.
SavedDevicesArea::SavedDevicesArea(QWidget *parent)
    : QWidget(parent)
    , _sortBy(SavedDeviceList::sortByName)
    , _favorites{QStringLiteral("Office-PC")}
{
    setObjectName(QStringLiteral("savedDevicesArea"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(_buildHeader());
    column->addSpacing(AppTheme::Gap::group);

    _devices = new QWidget(this);
    _devices->setObjectName(QStringLiteral("savedDeviceCards"));
    _grid = new CardGridLayout(_devices, AppTheme::Gap::related, AppTheme::Gap::row);
    // The rule reads _isGridView each time the layout asks, so the view switch needs no new rule,
    // only a new layout pass.
    _grid->setColumnRule([this](int width) { return SavedDeviceList::columnsFor(width, _isGridView); });
    // The cards must be built in the order of savedDevices(), because _refresh() looks them up by
    // the record's index.
    for (const SavedDevice &device : savedDevices())
        _grid->addWidget(_buildDeviceCard(device));
    column->addWidget(_devices);

    _emptyState =
        new EmptyState(QStringLiteral("No devices matching search."), AppTheme::uiFont(AppTheme::FontSize::large),
                       AppTheme::textSecondary, AppTheme::Gap::emptyDevices, this);
    _emptyState->label()->setObjectName(QStringLiteral("noDevicesText"));
    // Starts as the opposite of the card area, which is not hidden. _refresh() switches the two
    // together and relies on them starting out opposed.
    _emptyState->hide();
    column->addWidget(_emptyState);

    _refresh();
}

// Creates the header's widgets and connects them to the state changes. It sets no sort choice
// itself; the _refresh() at the end of the constructor checks the right menu entry and writes the
// button's text.
QWidget *SavedDevicesArea::_buildHeader()
{
    _header = new QWidget(this);
    _header->setObjectName(QStringLiteral("savedDevicesHeader"));
    // The header takes the width it is given and arranges itself in it (see _updateHeaderLayout): the
    // one-line arrangement must never hold the page wider than the stacked one needs.
    _header->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    _titles = new QWidget(_header);
    auto *titles = new QVBoxLayout(_titles);
    titles->setContentsMargins(0, 0, 0, 0);
    titles->setSpacing(AppTheme::Gap::close);
    titles->addWidget(textLabel(QStringLiteral("Saved Devices"),
                                AppTheme::uiFont(AppTheme::FontSize::sectionTitle, AppTheme::Weight::bold),
                                AppTheme::white, _titles));
    titles->addWidget(textLabel(QStringLiteral("Quickly connect to your devices and servers"),
                                AppTheme::uiFont(AppTheme::FontSize::body), AppTheme::textSecondary, _titles));

    _controls = new QWidget(_header);
    _controls->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    auto *controls = new QHBoxLayout(_controls);
    controls->setContentsMargins(0, 0, 0, 0);
    controls->setSpacing(AppTheme::Gap::related);

    _searchController = new QLineEdit(_controls);
    _searchController->setObjectName(QStringLiteral("savedDevicesSearch"));
    _searchController->setPlaceholderText(QStringLiteral("Search devices..."));
    _searchController->setAccessibleName(QStringLiteral("Search devices"));
    _searchController->setFixedHeight(AppTheme::Size::button);
    _searchController->setMinimumWidth(AppTheme::Size::searchMinimum);
    _searchController->setFont(AppTheme::uiFont(AppTheme::FontSize::body));
    // The search glyph sits inside the field, in front of the text; it only draws.
    auto *glyph = new IconView(QStringLiteral("search"), QColor::fromRgba(AppTheme::textSecondary),
                               AppTheme::IconSize::row, _searchController);
    // Lets clicks on the glyph reach the field beneath, so pressing there still puts the cursor in
    // the text.
    glyph->setAttribute(Qt::WA_TransparentForMouseEvents);
    using AppTheme::IconSize::row;
    // Centred by hand in the field's fixed height: a 20-pixel glyph in a 40-pixel field would
    // start at 10.
    glyph->setGeometry(AppTheme::Size::searchGlyphLeft, (AppTheme::Size::button - row) / 2, row, row);
    // Moves the text clear of the glyph, which lies over the field and takes no room by itself.
    _searchController->setTextMargins(row + AppTheme::Size::searchGlyphGap, 0, 0, 0);
    connect(_searchController, &QLineEdit::textChanged, this, [this](const QString &text) {
        _searchQuery = text;
        _refresh();
    });
    controls->addWidget(_searchController, 1);

    _sortButton = new QPushButton(_controls);
    _sortButton->setObjectName(QStringLiteral("sortButton"));
    _sortButton->setCursor(Qt::PointingHandCursor);
    _sortButton->setFont(AppTheme::uiFont(AppTheme::FontSize::body, AppTheme::Weight::medium));
    _sortButton->setFixedHeight(AppTheme::Size::button);
    _sortButton->setIcon(Icons::icon(QStringLiteral("arrow_drop_down"), QColor::fromRgba(AppTheme::textSecondary), 18));
    // The drop-down arrow after the text, where a menu's arrow belongs.
    _sortButton->setLayoutDirection(Qt::RightToLeft);
    _sortButton->setAccessibleDescription(QStringLiteral("Opens the sort menu"));
    _sortMenu = new QMenu(_sortButton);
    _sortMenu->setObjectName(QStringLiteral("sortMenu"));
    // Not the button's right-to-left trick: the menu opens below the button, its entries read left to right.
    _sortMenu->setLayoutDirection(Qt::LeftToRight);
    _sortChoices = new QActionGroup(_sortMenu);
    _sortChoices->setExclusive(true);
    const std::pair<QString, QString> choices[] = {{QStringLiteral("Sort: Name"), SavedDeviceList::sortByName},
                                                   {QStringLiteral("Sort: IP Address"), SavedDeviceList::sortByIp}};
    for (const auto &[text, value] : choices) {
        QAction *action = _sortMenu->addAction(text);
        action->setCheckable(true);
        // The value is stored beside the text because _refresh() finds the entry to check by
        // comparing this data with _sortBy.
        action->setData(value);
        _sortChoices->addAction(action);
        // Listens to triggered, which a user's choice emits, not toggled: the setChecked() calls
        // in _refresh() emit the latter and would lead back into sorting.
        connect(action, &QAction::triggered, this, [this, value] { _setSortBy(value); });
    }
    connect(_sortButton, &QPushButton::clicked, this, [this] {
        // Opens the menu with the present choice highlighted, so the arrow keys start from it.
        if (QAction *current = _sortChoices->checkedAction())
            _sortMenu->setActiveAction(current);
        _sortMenu->popup(_sortButton->mapToGlobal(QPoint(0, _sortButton->height() + AppTheme::Gap::tight)));
    });
    // As wide for "Sort: IP" as for "Sort: Name", so the header does not shift when the choice changes.
    _sortButton->setText(QStringLiteral("Sort: Name"));
    // The hint is taken while the button holds the text set just above, and after its font and
    // icon are set, since both count towards the width.
    _sortButton->setMinimumWidth(_sortButton->sizeHint().width());
    controls->addWidget(_sortButton);

    _listButton = new IconButton(QStringLiteral("view_list"), QStringLiteral("List view"), _controls);
    _listButton->setObjectName(QStringLiteral("listViewButton"));
    _gridButton = new IconButton(QStringLiteral("grid_view"), QStringLiteral("Grid view"), _controls);
    _gridButton->setObjectName(QStringLiteral("gridViewButton"));
    // Exclusive, so checking one view button unchecks the other and one of the two stays checked.
    auto *views = new QButtonGroup(this);
    views->setExclusive(true);
    for (IconButton *button : {_listButton, _gridButton}) {
        button->setCheckable(true);
        AppTheme::setVariant(button, AppTheme::Variant::square);
        button->setFixedSize(AppTheme::Size::button, AppTheme::Size::button);
        views->addButton(button);
        controls->addWidget(button);
    }
    // The starting state is set before the connection below is made, so it does not run
    // _setGridView() while the header is half built.
    _gridButton->setChecked(_isGridView);
    _listButton->setChecked(!_isGridView);
    // Follows the checked state, so that a screen reader's Toggle switches as a click does.
    connect(_gridButton, &QAbstractButton::toggled, this, [this](bool checked) { _setGridView(checked); });

    _headerLayout = new QBoxLayout(QBoxLayout::LeftToRight, _header);
    _headerLayout->setContentsMargins(0, 0, 0, 0);
    _headerLayout->setSpacing(headerGap);
    // The stretch gives the titles the spare width on one line, which keeps the controls at the
    // right edge.
    _headerLayout->addWidget(_titles, 1);
    _headerLayout->addWidget(_controls, 0);
    return _header;
}

// Creates a card, connects it and appends it to _cards. Connect requests go straight on as the
// area's own signal, while a press on "more" is answered here with a notice. The append is what
// gives the card its index, so cards have to be created once and in record order.
SavedDeviceCard *SavedDevicesArea::_buildDeviceCard(const SavedDevice &device)
{
    auto *card = new SavedDeviceCard(device, _devices);
    connect(card, &SavedDeviceCard::connectRequested, this, &SavedDevicesArea::connectRequested);
    connect(card, &SavedDeviceCard::optionsRequested, this, [this](const QString &name) {
        Notice notice;
        notice.text = QStringLiteral("Device options for ") + name;
        NoticeHost::show(this, notice);
    });
    _cards.append(card);
    return card;
}

// Stars the device of that name. A name already in the list is ignored, which keeps the list free
// of duplicates; a name that matches no card is stored but stars nothing.
void SavedDevicesArea::addFavorite(const QString &name)
{
    if (_favorites.contains(name))
        return;
    _favorites.append(name);
    _refresh();
}

void SavedDevicesArea::_setSortBy(const QString &sortBy)
{
    // Choosing the entry that is already active changes nothing and skips the refresh.
    if (sortBy == _sortBy)
        return;
    _sortBy = sortBy;
    _refresh();
}

void SavedDevicesArea::_setGridView(bool grid)
{
    // Also ends the round trip through the buttons: _refresh() may check a button, whose toggled
    // signal comes back here with the value already stored.
    if (grid == _isGridView)
        return;
    _isGridView = grid;
    _refresh();
    // The grid cannot see that its column rule now answers differently for the same width, so it
    // is told to lay out again.
    _grid->invalidate();
}

void SavedDevicesArea::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    _updateHeaderLayout();
}

// Chooses between one header line and two from the area's present width. The header fills the area
// without margins, so width() is also the header's width.
void SavedDevicesArea::_updateHeaderLayout()
{
    // Title and controls share a line while both fit whole with the search field at its usual width;
    // otherwise the controls wrap below the title and the search field takes the free width.
    const QLayout *controls = _controls->layout();
    // Counts the search field at its usual width, not its present one, so the result does not
    // depend on the arrangement now in use. With a field of 240, gaps of 8, a sort button of 120
    // and two view buttons of 40, the controls would need 240 + 128 + 48 + 48 = 464.
    int controlsWidth = searchWidth;
    for (QWidget *w : {static_cast<QWidget *>(_sortButton), static_cast<QWidget *>(_listButton),
                       static_cast<QWidget *>(_gridButton)})
        controlsWidth += controls->spacing() + qMax(w->sizeHint().width(), w->minimumWidth());
    const bool oneLine = width() >= _titles->sizeHint().width() + headerGap + controlsWidth;
    const auto direction = oneLine ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom;
    // Set only on a real change, so most resize steps leave the layout untouched. The spacing
    // changes along with the direction, since it is horizontal on one line and vertical when
    // stacked.
    if (_headerLayout->direction() != direction) {
        _headerLayout->setDirection(direction);
        _headerLayout->setSpacing(oneLine ? headerGap : AppTheme::Gap::group);
    }
    // On one line the field is held at the width counted above; when stacked it may shrink to the
    // smaller minimum, so a narrow window still fits it.
    const int searchMinimum = oneLine ? searchWidth : AppTheme::Size::searchMinimum;
    if (_searchController->minimumWidth() != searchMinimum)
        _searchController->setMinimumWidth(searchMinimum);
}

// Brings the cards, the empty text, the sort button, its menu and the view buttons in line with
// the stored state. It can be called at any time after construction, and repeating it without a
// change sets almost nothing, because most steps compare before they write.
void SavedDevicesArea::_refresh()
{
    // Only what changed is touched: a keystroke in the search shows, hides and moves cards, nothing more.
    const QList<int> shown = SavedDeviceList::visible(savedDevices(), _searchQuery, _sortBy);
    QList<QWidget *> order;
    for (int index : shown)
        order.append(_cards.at(index));
    for (int i = 0; i < int(_cards.size()); ++i) {
        SavedDeviceCard *card = _cards.at(i);
        const bool kept = shown.contains(i);
        // True when the card's state is wrong: hidden although it is kept, or shown although it is
        // not. The hidden flag is the card's own, so this also works before the window appears.
        if (card->isHidden() == kept)
            card->setHidden(!kept);
        const bool favorite = _favorites.contains(card->name());
        if (card->isFavorite() != favorite)
            card->setFavorite(favorite);
    }
    // Comes after the loop, so the grid receives its new order when the cards' hidden flags are
    // already right.
    _grid->setOrder(order);
    // Cards and empty text trade places when the result becomes empty or stops being so; a search
    // that still finds something leaves both alone.
    if (_devices->isHidden() != shown.isEmpty()) {
        _devices->setHidden(shown.isEmpty());
        _emptyState->setVisible(shown.isEmpty());
    }

    const QString sortText = QStringLiteral("Sort: ") + _sortBy;
    if (_sortButton->text() != sortText)
        _sortButton->setText(sortText);
    // Matches on the stored value, not the entry's text, so the menu's wording can differ from the
    // sort value.
    for (QAction *action : _sortChoices->actions())
        action->setChecked(action->data().toString() == _sortBy);
    // _shownGridView remembers the mode the glyphs were last drawn for, so typing in the search
    // does not recolour them.
    if (_shownGridView != _isGridView) {
        _shownGridView = _isGridView;
        // The active mode's icon is cyan, the other grey.
        _listButton->setGlyph(QStringLiteral("view_list"),
                              QColor::fromRgba(_isGridView ? AppTheme::textSecondary : AppTheme::accent));
        _gridButton->setGlyph(QStringLiteral("grid_view"),
                              QColor::fromRgba(_isGridView ? AppTheme::accent : AppTheme::textSecondary));
        // Checks the button that should be on instead of unchecking the other: in an exclusive
        // group the checked button ignores a direct uncheck.
        if (_gridButton->isChecked() != _isGridView)
            (_isGridView ? _gridButton : _listButton)->setChecked(true);
    }
}
