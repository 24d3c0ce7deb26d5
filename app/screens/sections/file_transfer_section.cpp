/*
 * Lays out a scrolling page with a header holding the target chooser, a local and a remote pane,
 * and an activity card, and wires their buttons. A click on a row's button puts a new record into
 * the transfer model, brings the activity card up to date and shows a notice. The chosen target is
 * shared state: the chooser sets it, and uploads and the remote pane's title read it. The
 * constructor builds the widgets first, because the refresh and layout steps that follow use
 * pointers the builders set. Later resizes of the scroll viewport run the layout step again.
 */
#include "file_transfer_section.h"

#include "file_row.h"
#include "models/transfer_model.h"
#include "rules/file_transfers.h"
#include "theme/app_theme.h"
#include "transfer_list.h"
#include "widgets/divider.h"
#include "widgets/drop_down.h"
#include "widgets/elided_label.h"
#include "widgets/empty_state.h"
#include "widgets/icon.h"
#include "widgets/icon_button.h"
#include "widgets/notice_host.h"
#include "widgets/rounded_panel.h"
#include "widgets/scroll_page.h"
#include "widgets/text_label.h"

#include <QBoxLayout>
#include <QComboBox>
#include <QEvent>
#include <QLabel>
#include <QToolButton>

namespace {

// Used both as the page's margin and in the width sum of _updateLayout(), which has to subtract
// the same amount the page really takes.
constexpr int margin = AppTheme::Gap::page;

// The common look of both panes and the activity card, so that a change here reaches all three.
RoundedPanel *panel(QWidget *parent)
{
    return new RoundedPanel(QColor::fromRgba(AppTheme::surface), QColor::fromRgba(AppTheme::border),
                            AppTheme::Radius::card, parent);
}

} // namespace

// The first target comes from FileTransfers::targets() and not from _targets: members are
// initialised in the order of their declaration, and _selectedTarget is declared before _targets,
// which does not exist yet at that point. The list must hold at least one target, because
// constFirst() has no answer for an empty one.
FileTransferSection::FileTransferSection(QWidget *parent)
    : QWidget(parent)
    , _selectedTarget(FileTransfers::targets().constFirst())
    , _targets(FileTransfers::targets())
    , _localFiles(FileTransfers::localFiles())
    , _remoteFiles(FileTransfers::remoteFiles())
    , _transfers(new TransferModel(FileTransfers::initialTransfers(), this))
{
    setObjectName(QStringLiteral("fileTransferSection"));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    _scroll = new ScrollPage(this);
    _scroll->setObjectName(QStringLiteral("fileTransferScroll"));
    // The viewport is watched rather than this widget, because its width is what the page really
    // gets; it also changes when a scroll bar takes room while the section keeps its size.
    _scroll->viewport()->installEventFilter(this);
    outer->addWidget(_scroll);

    auto *page = new QWidget(_scroll);
    auto *column = new QVBoxLayout(page);
    column->setContentsMargins(margin, margin, margin, margin);
    column->setSpacing(0);
    column->addWidget(_buildHeader());
    column->addSpacing(AppTheme::Gap::section);
    _panesLayout = new QBoxLayout(QBoxLayout::LeftToRight);
    _panesLayout->setSpacing(AppTheme::Gap::block);
    // Equal stretch shares the width evenly between the panes. The top alignment lets each keep
    // its own height, so the one with fewer files is not pulled to the length of the other.
    _panesLayout->addWidget(_buildPane(true), 1, Qt::AlignTop);
    _panesLayout->addWidget(_buildPane(false), 1, Qt::AlignTop);
    column->addLayout(_panesLayout);
    column->addSpacing(AppTheme::Gap::page);
    column->addWidget(_buildActivityCard());
    column->addStretch(1);
    _scroll->setWidget(page);

    // These two come last: the first needs _transferList and _noTransfers, the second both box
    // layouts and _targetBox.
    _refreshTransfers();
    _updateLayout();
}

QWidget *FileTransferSection::_buildHeader()
{
    auto *header = new QWidget(this);
    _headerLayout = new QBoxLayout(QBoxLayout::LeftToRight, header);
    _headerLayout->setContentsMargins(0, 0, 0, 0);
    _headerLayout->setSpacing(AppTheme::Gap::group);
    auto *titles = new QVBoxLayout;
    titles->setSpacing(AppTheme::Gap::tight);
    titles->addWidget(textLabel(QStringLiteral("SFTP & P2P File Transfer"),
                                AppTheme::uiFont(AppTheme::FontSize::sectionTitle, AppTheme::Weight::bold),
                                AppTheme::white, header));
    QLabel *subtitle =
        textLabel(QStringLiteral("Direct encrypted file transfer between this computer and remote systems"),
                  AppTheme::uiFont(AppTheme::FontSize::body), AppTheme::textTertiary, header);
    subtitle->setWordWrap(true);
    titles->addWidget(subtitle);
    // The stretch gives spare width to the titles, which pushes the chooser to the right edge
    // while the two are side by side.
    _headerLayout->addLayout(titles, 1);

    // The chooser: a cyan computer and the drop-down on a near-black box.
    auto *box = new RoundedPanel(QColor::fromRgba(AppTheme::sessionBody), QColor::fromRgba(AppTheme::border),
                                 AppTheme::Radius::field, header);
    // Kept because _updateLayout() measures this box and changes its alignment.
    _targetBox = box;
    auto *row = new QHBoxLayout(box);
    row->setContentsMargins(AppTheme::Padding::targetChooser);
    row->setSpacing(AppTheme::Gap::tight);
    row->addWidget(
        new IconView(QStringLiteral("computer"), QColor::fromRgba(AppTheme::accent), AppTheme::IconSize::row, box));
    _targetChooser = new DropDown(box);
    _targetChooser->setObjectName(QStringLiteral("targetChooser"));
    _targetChooser->setAccessibleName(QStringLiteral("Target machine"));
    _targetChooser->addItems(_targets);
    _targetChooser->setCurrentText(_selectedTarget);
    // activated is sent only when the user picks an entry, not by setCurrentText(). This matters
    // here, since _chooseTarget() writes to _remoteTitle, which is built after the header.
    connect(_targetChooser, &QComboBox::activated, this, &FileTransferSection::_chooseTarget);
    row->addWidget(_targetChooser);
    _headerLayout->addWidget(box, 0, Qt::AlignTop);
    return header;
}

// Builds either pane; the flag picks the icon, title, file list and kind of button. The rows are
// made once, from the lists read in the constructor, and choosing another target changes only the
// title of the remote pane.
QWidget *FileTransferSection::_buildPane(bool local)
{
    RoundedPanel *pane = panel(this);
    pane->setObjectName(local ? QStringLiteral("localPane") : QStringLiteral("remotePane"));
    auto *column = new QVBoxLayout(pane);
    column->setContentsMargins(AppTheme::Padding::panel);
    column->setSpacing(0);

    auto *header = new QHBoxLayout;
    header->setSpacing(0);
    header->addWidget(local ? new IconView(QStringLiteral("laptop"), QColor::fromRgba(AppTheme::accent),
                                           AppTheme::IconSize::row, pane)
                            : new IconView(QStringLiteral("cloud_queue"), QColor::fromRgba(AppTheme::live),
                                           AppTheme::IconSize::row, pane));
    header->addSpacing(AppTheme::Gap::related);
    auto *title =
        new ElidedLabel(local ? QStringLiteral("Local Machine (%1)").arg(FileTransfers::localFolder())
                              : QStringLiteral("Remote: ") + _selectedTarget,
                        AppTheme::uiFont(AppTheme::FontSize::body, AppTheme::Weight::bold), AppTheme::white, pane);
    title->setObjectName(local ? QStringLiteral("localTitle") : QStringLiteral("remoteTitle"));
    if (!local)
        _remoteTitle = title;
    header->addWidget(title, 1);
    // Both refresh buttons are there and enabled, and do nothing: the listings are fixed.
    auto *refresh =
        new IconButton(QStringLiteral("refresh"),
                       local ? QStringLiteral("Refresh Local") : QStringLiteral("Refresh Remote"), pane, 16);
    header->addWidget(refresh);
    column->addLayout(header);
    column->addSpacing(AppTheme::Gap::group);
    column->addWidget(new Divider(pane));
    column->addSpacing(AppTheme::Gap::related);

    const QList<FileEntry> &files = local ? _localFiles : _remoteFiles;
    for (const FileEntry &entry : files) {
        auto *row = new FileRow(entry, local ? TransferButton::Kind::Send : TransferButton::Kind::Get, pane);
        // A copy for the lambdas to capture by value: they run on later clicks, when the loop's
        // reference no longer exists.
        const QString name = entry.name;
        if (local)
            connect(row->button(), &QAbstractButton::clicked, this, [this, name] { _triggerUpload(name); });
        else
            connect(row->button(), &QAbstractButton::clicked, this, [this, name] { _triggerDownload(name); });
        // Space above and below each row, so two neighbours stand two of these gaps apart.
        column->addSpacing(AppTheme::Gap::close);
        column->addWidget(row);
        column->addSpacing(AppTheme::Gap::close);
    }
    return pane;
}

QWidget *FileTransferSection::_buildActivityCard()
{
    RoundedPanel *card = panel(this);
    card->setObjectName(QStringLiteral("activityCard"));
    auto *column = new QVBoxLayout(card);
    column->setContentsMargins(AppTheme::Padding::panel);
    column->setSpacing(0);

    auto *header = new QHBoxLayout;
    header->addWidget(textLabel(QStringLiteral("Transfer Activity & Queue"),
                                AppTheme::uiFont(AppTheme::FontSize::large, AppTheme::Weight::bold), AppTheme::white,
                                card),
                      1);
    auto *clear = new QToolButton(card);
    clear->setObjectName(QStringLiteral("clearCompleted"));
    clear->setText(QStringLiteral("Clear Completed"));
    clear->setIcon(Icons::icon(QStringLiteral("clear_all"), QColor::fromRgba(AppTheme::textSecondary), 14));
    clear->setIconSize(QSize(AppTheme::IconSize::text, AppTheme::IconSize::text));
    clear->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    clear->setFont(AppTheme::uiFont(AppTheme::FontSize::small));
    clear->setFocusPolicy(Qt::StrongFocus);
    clear->setCursor(Qt::PointingHandCursor);
    AppTheme::setTextColor(clear, AppTheme::textSecondary);
    connect(clear, &QToolButton::clicked, this, &FileTransferSection::_clearCompleted);
    header->addWidget(clear);
    column->addLayout(header);
    column->addSpacing(AppTheme::Gap::row);

    // The list and the empty text share one place in the column. A hidden widget takes no room in
    // a layout, so _refreshTransfers() can swap them by visibility alone.
    _transferList = new TransferList(_transfers, card);
    _transferList->setObjectName(QStringLiteral("transferList"));
    _transferList->setAccessibleName(QStringLiteral("Transfer activity"));
    column->addWidget(_transferList);

    // In place of the rows while there are none.
    auto *empty = new EmptyState(QStringLiteral("No active file transfers. Select any file above to transfer."),
                                 AppTheme::uiFont(AppTheme::FontSize::caption), AppTheme::textSecondary,
                                 AppTheme::Gap::block, card);
    empty->label()->setObjectName(QStringLiteral("noTransfers"));
    _noTransfers = empty;
    column->addWidget(_noTransfers);
    return card;
}

// The record and the notice both use the target chosen at the moment of the click. A later choice
// does not touch records already added.
void FileTransferSection::_triggerUpload(const QString &name)
{
    _transfers->addNewest(FileTransfers::upload(name, _selectedTarget));
    _refreshTransfers();
    NoticeHost::show(this, Notice{.text = FileTransfers::uploadNotice(name, _selectedTarget),
                                  .background = QColor::fromRgba(AppTheme::primary),
                                  .durationMs = noticeMs});
}

// Unlike an upload, neither the record nor the notice is given the chosen target, only the file's
// name.
void FileTransferSection::_triggerDownload(const QString &name)
{
    _transfers->addNewest(FileTransfers::download(name));
    _refreshTransfers();
    NoticeHost::show(this, Notice{.text = FileTransfers::downloadNotice(name),
                                  .background = QColor::fromRgba(AppTheme::live),
                                  .durationMs = noticeMs});
}

void FileTransferSection::_chooseTarget(int index)
{
    // The index fits _targets because the chooser was filled from that list in the same order. An
    // index outside it, such as -1, keeps the present target.
    _selectedTarget = _targets.value(index, _selectedTarget);
    _remoteTitle->setText(QStringLiteral("Remote: ") + _selectedTarget);
}

void FileTransferSection::_clearCompleted()
{
    _transfers->clearCompleted();
    // Clearing may have removed the last row, in which case the empty text has to appear.
    _refreshTransfers();
}

// Nothing connects this to the model's signals, so code that adds or removes transfers has to call
// it afterwards; otherwise the empty text could stay beside new rows.
void FileTransferSection::_refreshTransfers()
{
    // The list adds and removes its own rows; only the empty text comes and goes here.
    const bool empty = _transfers->rowCount() == 0;
    _transferList->setVisible(!empty);
    _noTransfers->setVisible(empty);
}

bool FileTransferSection::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == _scroll->viewport() && event->type() == QEvent::Resize)
        _updateLayout();
    // The event is only observed: the base class lets it through, so the viewport still handles
    // its own resize. Its width() is already the new one by then.
    return QWidget::eventFilter(watched, event);
}

// Chooses the direction of the panes and of the header, each by its own threshold. With a margin
// of 24, for example, a viewport 688 wide leaves 640 and the panes stand side by side; at 687 they
// are stacked.
void FileTransferSection::_updateLayout()
{
    const int available = _scroll->viewport()->width() - 2 * margin;
    _panesLayout->setDirection(available >= sideBySideWidth ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
    // The chooser goes under the title when the two would crowd each other.
    const bool headerSideBySide = available >= 380 + _headerLayout->spacing() + _targetBox->sizeHint().width();
    _headerLayout->setDirection(headerSideBySide ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
    // Under the title the box is aligned left, since without a horizontal alignment it would be
    // stretched over the whole width. The 380 above is the room left to the titles: with a spacing
    // of 16 and a box 200 wide, the header needs 596 to stay on one line.
    _headerLayout->setAlignment(_targetBox, headerSideBySide ? Qt::AlignTop : Qt::AlignLeft);
}
