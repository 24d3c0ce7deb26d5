/*
 * Shows one side of a two-sided file browser: a header, a path and sort row, a body that is either
 * the list of entries or a note, and a copy button. The pane turns clicks, keys, typed paths and
 * drops into signals; whoever answers a navigation calls beginListing, then addPage until the last
 * page, or showProblem. The list view and its row delegate share the side and the hovered row
 * through dynamic properties, and both take the button's place from buttonRect, so painting,
 * hovering and clicking agree. Changes of selection, shown widget or permission end in
 * _updateState, which decides what is enabled.
 */
#include "file_pane.h"

#include "live/files/folder_access.h"
#include "screens/sections/transfer_button.h"
#include "theme/app_theme.h"
#include "widgets/divider.h"
#include "widgets/drop_down.h"
#include "widgets/elided_label.h"
#include "widgets/icon.h"
#include "widgets/icon_button.h"
#include "widgets/rounded_panel.h"
#include "widgets/text_label.h"

#include <QAbstractItemDelegate>
#include <QDragEnterEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QStackedLayout>
#include <QVBoxLayout>

using FileWire::Entry;
using FileWire::EntryKind;

namespace {

// A file row of the File Transfer section, with room above and below it.
constexpr int rowGap = AppTheme::Gap::close;
constexpr QMargins padding = AppTheme::Padding::fileRow;
constexpr int iconSize = AppTheme::IconSize::small;
constexpr int iconGap = AppTheme::Gap::row;
constexpr int textGap = AppTheme::Gap::related;

QFont nameFont()
{
    return AppTheme::uiFont(AppTheme::FontSize::caption);
}

QFont smallFont()
{
    return AppTheme::uiFont(AppTheme::FontSize::small);
}

// Both buttonRect and the delegate's painting go through this mapping, so the space kept for the
// button fits the kind that is drawn in it.
TransferButton::Kind buttonKind(FolderListing::Side side)
{
    return side == FolderListing::Side::Local ? TransferButton::Kind::Send : TransferButton::Kind::Get;
}

// Paints a row from scratch instead of through the style, so selection, hover and focus are shown
// only because paint draws them. It keeps no state of its own and reads everything from the view
// and its listing.
class FileRowDelegate : public QAbstractItemDelegate {
public:
    FileRowDelegate(FileListView *view)
        : QAbstractItemDelegate(view)
        , _view(view)
    {}

    // The taller of icon and text sets the content height. With a gap of 4, padding of 8 above and
    // below, an icon of 16 and text of 18, a row is 4 + 8 + 18 + 8 + 4 = 42. The result is worked
    // out at the first call and kept, so a later change of font metrics does not reach it.
    static int rowHeight()
    {
        static const int height =
            rowGap + padding.top() + qMax(iconSize, QFontMetrics(nameFont()).height()) + padding.bottom() + rowGap;
        return height;
    }

    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &) const override
    {
        return {option.rect.width(), rowHeight()};
    }

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        const FolderListing *listing = _view->listing();
        const Entry &entry = listing->entry(index.row());
        // The visible box is the row less its gap at top and bottom, so two neighbouring boxes lie
        // two gaps apart. buttonRect trims the row in the same way, and the two must change
        // together.
        const QRect box = option.rect.adjusted(0, rowGap, 0, -rowGap);
        const bool selected = option.state & QStyle::State_Selected;
        // A hoverRow of -1 equals no row number, so nothing is highlighted while the pointer is
        // off the rows.
        const bool hovered = index.row() == _view->property("hoverRow").toInt();
        // The view paints its rows with one shared painter, so the pen, font and render hint set
        // here must be undone by the restore at the end.
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        // The section's near-black row; a selected one is tinted blue with a blue edge.
        const QPainterPath shape = RoundedPanel::paint(
            *painter, QRectF(box),
            {.fill = selected ? AppTheme::withOpacity(AppTheme::primary, AppTheme::FilesView::selected)
                              : QColor::fromRgba(AppTheme::sessionBody),
             .edge = selected ? AppTheme::withOpacity(AppTheme::primary, AppTheme::FilesView::selectedEdge) : QColor(),
             .radius = AppTheme::Radius::control,
             .tint = hovered && !selected ? AppTheme::withOpacity(AppTheme::white, AppTheme::Tint::hover) : QColor()});
        if ((option.state & QStyle::State_HasFocus) && AppTheme::showsFocusRing(_view))
            AppTheme::paintFocusRing(*painter, shape);

        const QRgb iconColour = entry.kind == EntryKind::Folder  ? AppTheme::amber
                                : entry.kind == EntryKind::Other ? AppTheme::textTertiary
                                                                 : AppTheme::textSecondary;
        // Icon and texts are centred on the box, not on the whole row. The pixmap is requested at
        // the device's pixel ratio to stay sharp on dense screens.
        const int middle = box.top() + box.height() / 2;
        painter->drawPixmap(QRect(box.left() + padding.left(), middle - iconSize / 2, iconSize, iconSize),
                            Icons::pixmap(index.data(FolderListing::IconRole).toString(), QColor::fromRgba(iconColour),
                                          iconSize, painter->device()->devicePixelRatioF()));

        // From the right: the button (not for what cannot be copied), the size, the date when there is room.
        int right = box.right() + 1 - padding.right();
        if (entry.kind != EntryKind::Other) {
            // Takes the whole row, not the box: buttonRect removes the gap itself and would
            // otherwise remove it twice.
            const QRect button = _view->buttonRect(option.rect);
            TransferButton::paint(*painter, button, buttonKind(_side()),
                                  _view->property("hoverButton").toInt() == index.row(), false);
            right = button.left() - textGap;
        }
        // From here on, right is the edge still free, moving left as each text is placed. Texts
        // must be measured with the font that draws them. With right at 230, a size 40 wide and a
        // gap of 8, the size starts at 190 and the next text ends at 182. An empty size still uses
        // up the gap.
        const QFontMetrics small(smallFont());
        painter->setFont(smallFont());
        painter->setPen(QColor::fromRgba(AppTheme::textSecondary));
        const QString size = index.data(FolderListing::SizeTextRole).toString();
        const int sizeWidth = small.horizontalAdvance(size);
        painter->drawText(QRect(right - sizeWidth, box.top(), sizeWidth, box.height()), Qt::AlignVCenter, size);
        right -= sizeWidth + textGap;
        // The width of the box decides, not the length of the texts, so the date comes and goes
        // for all rows alike. Without it, its room goes to the name.
        if (box.width() >= AppTheme::FilesView::dateFromWidth) {
            const QString date = index.data(FolderListing::DateTextRole).toString();
            const int width = small.horizontalAdvance(date);
            painter->setPen(QColor::fromRgba(AppTheme::textTertiary));
            painter->drawText(QRect(right - width, box.top(), width, box.height()), Qt::AlignVCenter, date);
            right -= width + textGap;
        }
        const int nameLeft = box.left() + padding.left() + iconSize + iconGap;
        const QFontMetrics metrics(nameFont());
        painter->setFont(nameFont());
        painter->setPen(QColor::fromRgba(entry.kind == EntryKind::Other ? AppTheme::textTertiary : AppTheme::white));
        // In a very narrow pane the right-hand texts can pass the start of the name: right at 40
        // and nameLeft at 52 would give -12, which becomes 0.
        const int nameWidth = qMax(0, right - nameLeft);
        // Eliding in the middle keeps the start of a long name and its extension readable.
        painter->drawText(QRect(nameLeft, box.top(), nameWidth, box.height()), Qt::AlignVCenter | Qt::TextSingleLine,
                          metrics.elidedText(entry.name, Qt::ElideMiddle, nameWidth));
        painter->restore();
    }

    // The view hands mouse events on a row to its delegate, which is how a painted button can be
    // clicked without a widget per row. Only the release of the left button over the button's
    // rectangle counts; other events return false and stay with the view.
    bool editorEvent(QEvent *event, QAbstractItemModel *, const QStyleOptionViewItem &option,
                     const QModelIndex &index) override
    {
        if (event->type() != QEvent::MouseButtonRelease)
            return false;
        const auto *mouse = static_cast<QMouseEvent *>(event);
        if (mouse->button() != Qt::LeftButton || !_view->buttonRect(option.rect).contains(mouse->position().toPoint()))
            return false;
        // buttonRect gives a rectangle for each row, even one painted without a button, so a row
        // that cannot be copied has to be turned down here as well.
        if (_view->listing()->entry(index.row()).kind == EntryKind::Other)
            return false;
        emit _view->buttonPressed(index.row());
        return true;
    }

private:
    // The pane sets this property right after making the list. An unset property would read as 0,
    // so a view used elsewhere has to set it before it is painted.
    FolderListing::Side _side() const { return FolderListing::Side(_view->property("side").toInt()); }

    FileListView *_view;
};

} // namespace

FileListView::FileListView(FolderListing *listing, QWidget *parent)
    : QListView(parent)
    , _listing(listing)
{
    setItemDelegate(new FileRowDelegate(this));
    setModel(listing);
    // Lets the view measure one row and use the result for all, which holds because rowHeight does
    // not depend on the entry.
    setUniformItemSizes(true);
    setSelectionMode(ExtendedSelection);
    setEditTriggers(NoEditTriggers);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollMode(ScrollPerPixel);
    // Without tracking, move events arrive only while a mouse button is held, and hovering would
    // go unnoticed.
    setMouseTracking(true);
    viewport()->setAutoFillBackground(false);
    setAttribute(Qt::WA_NoSystemBackground);
    setDragEnabled(true);
    setAcceptDrops(true);
    viewport()->setAcceptDrops(true);
    setDropIndicatorShown(false);
    // This mode turns on dragging out and dropping in together. Copy is the default action because
    // the base view removes dragged rows after a move.
    setDragDropMode(DragDrop);
    setDefaultDropAction(Qt::CopyAction);
    // Both start at -1 because an unset property reads as 0, which would highlight the first row
    // before the pointer ever arrives.
    setProperty("hoverRow", -1);
    setProperty("hoverButton", -1);
}

// Expects the full row rectangle in viewport coordinates and places the button at the right,
// centred in the box. For a row of 300 by 42 at the origin, a gap of 4, right padding of 10 and a
// button of 60 by 24, the box is 34 high and the button starts at x = 300 - 10 - 60 = 230, y = 4 +
// (34 - 24) / 2 = 9. The + 1 is there because QRect::right() is the last pixel inside, here 299.
QRect FileListView::buttonRect(const QRect &row) const
{
    const QSize size = TransferButton::sizeFor(buttonKind(FolderListing::Side(property("side").toInt())));
    const QRect box = row.adjusted(0, rowGap, 0, -rowGap);
    return QRect(
        QPoint(box.right() + 1 - padding.right() - size.width(), box.top() + (box.height() - size.height()) / 2), size);
}

// Tells whether a drag comes from the side this list accepts; with no side set, everything is
// refused. Remote entries must be readable from the data, while for local files one local URL is
// enough, so a mixed list of URLs is taken and a drag from another program works too.
bool FileListView::_takes(const QMimeData *data) const
{
    if (!_dropsFrom || !data)
        return false;
    if (*_dropsFrom == FolderListing::Side::Remote)
        return FolderListing::remoteEntries(data).has_value();
    for (const QUrl &url : data->urls()) {
        if (url.isLocalFile())
            return true;
    }
    return false;
}

void FileListView::dragEnterEvent(QDragEnterEvent *event)
{
    if (_takes(event->mimeData())) {
        event->setDropAction(Qt::CopyAction);
        event->accept();
    } else {
        event->ignore();
    }
}

// Repeats the test of dragEnterEvent instead of calling the base class, which would let the model
// and the row under the pointer decide. Here the whole list is one target.
void FileListView::dragMoveEvent(QDragMoveEvent *event)
{
    if (_takes(event->mimeData())) {
        event->setDropAction(Qt::CopyAction);
        event->accept();
    } else {
        event->ignore();
    }
}

// The data is passed on without the row it fell on and without going through the model. It belongs
// to the drag, so a listener must read what it needs before the signal returns.
void FileListView::dropEvent(QDropEvent *event)
{
    if (!_takes(event->mimeData())) {
        event->ignore();
        return;
    }
    event->setDropAction(Qt::CopyAction);
    event->accept();
    emit dropped(event->mimeData());
}

// Backspace and Alt+Up stop here, so that Alt+Up does not also move the current row. Other keys
// keep the list's usual handling.
void FileListView::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Backspace || (event->key() == Qt::Key_Up && (event->modifiers() & Qt::AltModifier))) {
        emit backRequested();
        return;
    }
    QListView::keyPressEvent(event);
}

// Over the button of row 3 both properties become 3; over its name they become 3 and -1; below the
// last row both are -1. The list is repainted only when one of them changes, since moves arrive
// far more often than that.
void FileListView::mouseMoveEvent(QMouseEvent *event)
{
    const QModelIndex index = indexAt(event->position().toPoint());
    const int row = index.isValid() ? index.row() : -1;
    const int button =
        index.isValid() && buttonRect(visualRect(index)).contains(event->position().toPoint()) ? row : -1;
    if (row != property("hoverRow").toInt() || button != property("hoverButton").toInt()) {
        setProperty("hoverRow", row);
        setProperty("hoverButton", button);
        viewport()->update();
    }
    viewport()->setCursor(button >= 0 ? Qt::PointingHandCursor : Qt::ArrowCursor);
    QListView::mouseMoveEvent(event);
}

// Clears the highlight, because no further move event comes to do it once the pointer has left.
void FileListView::leaveEvent(QEvent *event)
{
    setProperty("hoverRow", -1);
    setProperty("hoverButton", -1);
    viewport()->update();
    QListView::leaveEvent(event);
}

// ---- the pane

FilePane::FilePane(FolderListing::Side side, const QString &title, QWidget *parent)
    : RoundedPanel(QColor::fromRgba(AppTheme::surface), QColor::fromRgba(AppTheme::border), AppTheme::Radius::card,
                   parent)
    , _side(side)
    , _listing(new FolderListing(side, this))
{
    const bool local = side == FolderListing::Side::Local;
    setObjectName(local ? QStringLiteral("localPane") : QStringLiteral("remotePane"));
    setAccessibleName(local ? QStringLiteral("Local files") : QStringLiteral("Remote files"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(AppTheme::FilesView::pane);
    column->setSpacing(0);

    auto *header = new QHBoxLayout;
    header->setSpacing(AppTheme::Gap::stacked);
    header->addWidget(local ? new IconView(QStringLiteral("laptop"), QColor::fromRgba(AppTheme::accent),
                                           AppTheme::IconSize::row, this)
                            : new IconView(QStringLiteral("cloud_queue"), QColor::fromRgba(AppTheme::live),
                                           AppTheme::IconSize::row, this));
    header->addSpacing(AppTheme::Gap::small);
    _title = new ElidedLabel(title, AppTheme::uiFont(AppTheme::FontSize::body, AppTheme::Weight::bold), AppTheme::white,
                             this);
    _title->setObjectName(QStringLiteral("paneTitle"));
    header->addWidget(_title, 1);
    _up = new IconButton(QStringLiteral("arrow_upward"), QStringLiteral("Up"), this, AppTheme::IconSize::small);
    header->addWidget(_up);
    _refresh = new IconButton(QStringLiteral("refresh"), QStringLiteral("Refresh"), this, AppTheme::IconSize::small);
    header->addWidget(_refresh);
    // Only the remote pane gets the buttons that change files. They are made together, so
    // _updateState tests just the first to know whether all three exist.
    if (!local) {
        _newFolder = new IconButton(QStringLiteral("create_new_folder"), QStringLiteral("New folder"), this,
                                    AppTheme::IconSize::small);
        _rename = new IconButton(QStringLiteral("drive_file_rename_outline"), QStringLiteral("Rename"), this,
                                 AppTheme::IconSize::small);
        _delete =
            new IconButton(QStringLiteral("delete_outline"), QStringLiteral("Delete"), this, AppTheme::IconSize::small);
        for (IconButton *button : {_newFolder, _rename, _delete})
            header->addWidget(button);
    }
    column->addLayout(header);
    column->addSpacing(AppTheme::Gap::related);

    auto *location = new QHBoxLayout;
    location->setSpacing(AppTheme::Gap::small);
    _path = new QLineEdit(this);
    _path->setObjectName(QStringLiteral("folderPath"));
    _path->setAccessibleName(local ? QStringLiteral("Local folder") : QStringLiteral("Remote folder"));
    _path->setPlaceholderText(local ? QStringLiteral("/") : QStringLiteral("The shared folder"));
    AppTheme::setVariant(_path, AppTheme::Variant::inset);
    location->addWidget(_path, 1);
    auto *go =
        new IconButton(QStringLiteral("arrow_forward"), QStringLiteral("Open folder"), this, AppTheme::IconSize::small);
    location->addWidget(go);
    _sort = new DropDown(this);
    _sort->setObjectName(QStringLiteral("sortBy"));
    _sort->setAccessibleName(QStringLiteral("Sort by"));
    // The position in this list is cast to FolderListing::Sort further down, so the order here
    // must match that enum.
    _sort->addItems({QStringLiteral("Name A\u2013Z"), QStringLiteral("Name Z\u2013A"), QStringLiteral("Largest"),
                     QStringLiteral("Smallest"), QStringLiteral("Newest"), QStringLiteral("Oldest")});
    location->addWidget(_sort);
    column->addLayout(location);
    column->addSpacing(AppTheme::Gap::related);
    column->addWidget(new Divider(this));
    column->addSpacing(AppTheme::Gap::tight);

    auto *body = new QWidget(this);
    // One of the list and the note is visible at a time. Which one it is also serves as state:
    // _updateState allows copying, renaming and deleting only while the list is current.
    _body = new QStackedLayout(body);
    _list = new FileListView(_listing, body);
    _list->setObjectName(QStringLiteral("entries"));
    _list->setAccessibleName(local ? QStringLiteral("Files on this desk") : QStringLiteral("Files on the other desk"));
    _list->setProperty("side", int(side));
    // A pane takes what comes from the opposite side, so entries dragged from the remote list are
    // not accepted back by it.
    _list->setAcceptedDrops(local ? FolderListing::Side::Remote : FolderListing::Side::Local);
    // Two rows at least; the rest of the room is the splitter's to share.
    _list->setMinimumHeight(2 * FileRowDelegate::rowHeight());
    _body->addWidget(_list);
    _note = textLabel(QString(), AppTheme::uiFont(AppTheme::FontSize::caption), AppTheme::textSecondary, body);
    _note->setObjectName(QStringLiteral("paneNote"));
    _note->setAlignment(Qt::AlignCenter);
    _note->setWordWrap(true);
    _note->setContentsMargins(AppTheme::FilesView::content);
    _body->addWidget(_note);
    column->addWidget(body, 1);
    column->addSpacing(AppTheme::Gap::related);

    _copy = new QPushButton(local ? QStringLiteral("Send selected") : QStringLiteral("Get selected"), this);
    _copy->setObjectName(QStringLiteral("copySelected"));
    AppTheme::setVariant(_copy, AppTheme::Variant::outline);
    AppTheme::setStyleProperty(_copy, "compact", true);
    Icons::setLeadingIcon(_copy, local ? QStringLiteral("upload") : QStringLiteral("download"),
                          QColor::fromRgba(local ? AppTheme::accent : AppTheme::live), AppTheme::IconSize::text);
    column->addWidget(_copy, 0, local ? Qt::AlignRight : Qt::AlignLeft);

    connect(_up, &QToolButton::clicked, this, [this] {
        if (!folder().isNull())
            emit navigateRequested(parentOf(_side, folder()));
    });
    // Going through click() means a back key does nothing while the Up button is disabled, so the
    // top folder stops the keyboard and the mouse alike.
    connect(_list, &FileListView::backRequested, _up, &QToolButton::click);
    connect(_refresh, &QToolButton::clicked, this, [this] { emit navigateRequested(folder()); });
    // The text goes out as typed, apart from blanks at its ends. The field is not corrected here;
    // beginListing overwrites it with the folder that is really being read.
    const auto goTyped = [this] { emit navigateRequested(_path->text().trimmed()); };
    connect(go, &QToolButton::clicked, this, goTyped);
    connect(_path, &QLineEdit::returnPressed, this, goTyped);
    // Connected after the entries are added, so the index change caused by filling the box does
    // not reach the listing.
    connect(_sort, &QComboBox::currentIndexChanged, this,
            [this](int index) { _listing->setSort(FolderListing::Sort(index)); });
    connect(_list, &QListView::activated, this, &FilePane::_open);
    // Copies the row whose button was pressed, whatever else is selected.
    connect(_list, &FileListView::buttonPressed, this, [this](int row) { emit copyRequested({_listing->entry(row)}); });
    connect(_list, &FileListView::dropped, this, &FilePane::dropped);
    connect(_copy, &QPushButton::clicked, this, [this] {
        const QList<Entry> entries = selectedEntries();
        if (!entries.isEmpty())
            emit copyRequested(entries);
    });
    if (!local) {
        connect(_newFolder, &QToolButton::clicked, this, &FilePane::newFolderRequested);
        connect(_rename, &QToolButton::clicked, this, [this] {
            const QList<Entry> entries = selectedEntries();
            if (entries.size() == 1)
                emit renameRequested(entries.first());
        });
        connect(_delete, &QToolButton::clicked, this, [this] {
            const QList<Entry> entries = selectedEntries();
            if (!entries.isEmpty())
                emit deleteRequested(entries);
        });
    }
    // The view's constructor has already set the model, so the selection model exists. Setting
    // another model later would replace it and leave this connection on the old one.
    connect(_list->selectionModel(), &QItemSelectionModel::selectionChanged, this, &FilePane::_updateState);
    // A reset drops the selection without a selectionChanged signal, so the buttons would keep
    // their old state if this were not heard too.
    connect(_listing, &QAbstractItemModel::modelReset, this, &FilePane::_updateState);
    _updateState();
}

void FilePane::setTitle(const QString &title)
{
    _title->setText(title);
}

void FilePane::setShareLabel(const QString &label)
{
    _path->setPlaceholderText(QStringLiteral("Shared folder (%1)").arg(label));
}

// Local paths are absolute and end at "/", remote ones are relative to the shared folder and end
// at the empty string. Local "/home/x" gives "/home", and "/home" gives "/", as does "/" itself.
// Remote "a/b" gives "a", and "a" gives the empty string.
QString FilePane::parentOf(FolderListing::Side side, const QString &folder)
{
    const qsizetype slash = folder.lastIndexOf(QLatin1Char('/'));
    if (side == FolderListing::Side::Remote)
        return slash < 0 ? QString() : folder.left(slash);
    return slash <= 0 ? QStringLiteral("/") : folder.left(slash);
}

// Call this before the first addPage of a folder. The note covers the list until entries arrive,
// which also disables the actions on a selection; _updateState comes last because it looks at the
// widget shown.
void FilePane::beginListing(const QString &folder)
{
    _listing->begin(folder);
    _path->setText(folder);
    _setNote(QStringLiteral("Reading the folder\u2026"));
    _body->setCurrentWidget(_note);
    _updateState();
}

// Goes by the total number of rows, not by this page. With pages of 0, 200 and 50 entries, the
// reading note stays after the first, the list appears with the second, and the last one ends the
// listing. A row already made current while pages were coming in is left as it is.
void FilePane::addPage(const QList<Entry> &entries, bool last)
{
    _listing->addPage(entries, last);
    if (_listing->rowCount() > 0) {
        _body->setCurrentWidget(_list);
    } else if (last) {
        _setNote(QStringLiteral("This folder is empty."));
        _body->setCurrentWidget(_note);
    }
    // The keyboard starts on the first entry, which is not selected by that.
    if (last && !_list->currentIndex().isValid() && _listing->rowCount() > 0)
        _list->selectionModel()->setCurrentIndex(_listing->index(0), QItemSelectionModel::NoUpdate);
    _updateState();
}

void FilePane::_setNote(const QString &text)
{
    _note->setText(text);
    // Named anew each time, so that a screen reader hears the new words.
    _note->setAccessibleName(text);
}

// Hides the list even when some pages have arrived. Their rows stay in the listing, but the
// actions on them are disabled while the note is shown.
void FilePane::showProblem(const QString &text)
{
    _setNote(text);
    _body->setCurrentWidget(_note);
    _updateState();
}

// The local pane stores the value too, but has no buttons that depend on it.
void FilePane::setChangesAllowed(bool allowed)
{
    _changesAllowed = allowed;
    _updateState();
}

// Returns copies in the order on screen, since the selection model does not promise row order.
// Entries of kind Other are left out, so one file selected together with one such entry counts as
// a single entry, and Rename is available.
QList<Entry> FilePane::selectedEntries() const
{
    QModelIndexList rows = _list->selectionModel()->selectedRows();
    std::sort(rows.begin(), rows.end(), [](const QModelIndex &a, const QModelIndex &b) { return a.row() < b.row(); });
    QList<Entry> entries;
    for (const QModelIndex &index : rows) {
        if (_listing->entry(index.row()).kind != EntryKind::Other)
            entries << _listing->entry(index.row());
    }
    return entries;
}

// Reached by double click or Enter, as the platform has it; anything but a folder is ignored. The
// new path is complete before the signal goes out, because a listener may start another listing
// while entry still refers to the old one.
void FilePane::_open(const QModelIndex &index)
{
    if (!index.isValid())
        return;
    const Entry &entry = _listing->entry(index.row());
    if (entry.kind != EntryKind::Folder)
        return;
    const QString here = folder();
    emit navigateRequested(FolderAccess::join(here, entry.name));
}

// Has to run after any change to the selection, the folder, the widget shown or the permission, as
// it works everything out anew from these.
void FilePane::_updateState()
{
    const int selected = int(selectedEntries().size());
    const bool shown = _body->currentWidget() == _list;
    _copy->setEnabled(selected > 0 && shown);
    // The top is the empty string on the remote side and "/" on the local one, matching where
    // parentOf ends.
    _up->setEnabled(_side == FolderListing::Side::Remote ? !folder().isEmpty() : folder() != QLatin1String("/"));
    if (_newFolder) {
        // New folder needs neither a selection nor a visible list, so it also works in an empty
        // folder. With changes allowed and three entries selected, Delete is enabled and Rename is
        // not.
        _newFolder->setEnabled(_changesAllowed);
        _rename->setEnabled(_changesAllowed && selected == 1 && shown);
        _delete->setEnabled(_changesAllowed && selected > 0 && shown);
        const QString why = _changesAllowed ? QString() : QStringLiteral(" (the other desk does not allow changes)");
        _newFolder->setToolTip(QStringLiteral("New folder") + why);
        _rename->setToolTip(QStringLiteral("Rename") + why);
        _delete->setToolTip(QStringLiteral("Delete") + why);
    }
}
