/*
 * Lets the host pick a folder and the rights on it, and shows what the other desk does there. The
 * choices work before a session exists: the constructor starts with the home folder, shareFolder()
 * and the switch keep their state here, and attach() hands both to a new FileShare. From then on
 * changes go straight to the share, and its signals come back as activity lines and calls to
 * _update(). That method rebuilds the texts from the folder, the switch and the share, so whatever
 * changes one of these has to call it afterwards.
 */
#include "files_host_content.h"

#include "live/files/file_share.h"
#include "live/files/live_transfers.h"
#include "theme/app_theme.h"
#include "widgets/elided_label.h"
#include "widgets/icon.h"
#include "widgets/icon_badge.h"
#include "widgets/rounded_panel.h"
#include "widgets/text_label.h"
#include "widgets/toggle_switch.h"

#include <QDir>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QPushButton>
#include <QStringListModel>
#include <QTime>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// The activity list keeps the latest lines only.
constexpr int maxActivity = 200;

RoundedPanel *box(QWidget *parent)
{
    return new RoundedPanel(QColor::fromRgba(AppTheme::surface), QColor::fromRgba(AppTheme::border),
                            AppTheme::Radius::card, parent);
}

} // namespace

// Builds the view while _share is still null. The closing _update() has to come after the labels
// and the switch exist, because it writes to them and reads the switch.
FilesHostContent::FilesHostContent(const LiveContext &context, QWidget *parent)
    : LiveContent(parent)
    , _targetName(context.targetName)
    , _folder(QDir::homePath())
    , _activity(new QStringListModel(this))
{
    setObjectName(QStringLiteral("filesHost"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(AppTheme::FilesView::host);
    column->setSpacing(0);

    auto *top = new QHBoxLayout;
    top->setSpacing(AppTheme::Gap::loose);
    top->addWidget(new IconBadge(QStringLiteral("folder_shared"), AppTheme::accent, AppTheme::IconSize::large,
                                 2 * AppTheme::IconSize::large, this),
                   0, Qt::AlignTop);
    auto *titles = new QVBoxLayout;
    titles->setSpacing(AppTheme::Gap::tight);
    QLabel *title =
        textLabel(QStringLiteral("Sharing a folder with ") + _targetName,
                  AppTheme::uiFont(AppTheme::FontSize::cardHeading, AppTheme::Weight::bold), AppTheme::white, this);
    title->setObjectName(QStringLiteral("shareTitle"));
    title->setWordWrap(true);
    titles->addWidget(title);
    QLabel *subtitle = textLabel(QStringLiteral("Only what is in this folder can be seen from the other desk."),
                                 AppTheme::uiFont(AppTheme::FontSize::caption), AppTheme::textSecondary, this);
    subtitle->setWordWrap(true);
    titles->addWidget(subtitle);
    top->addLayout(titles, 1);
    column->addLayout(top);
    column->addSpacing(AppTheme::Gap::loose);

    RoundedPanel *folderBox = box(this);
    auto *folderRow = new QHBoxLayout(folderBox);
    folderRow->setContentsMargins(AppTheme::Padding::detailsBox.left(), AppTheme::Gap::row, AppTheme::Gap::row,
                                  AppTheme::Gap::row);
    folderRow->setSpacing(AppTheme::Gap::row);
    folderRow->addWidget(new IconView(QStringLiteral("folder"), QColor::fromRgba(AppTheme::amber),
                                      AppTheme::IconSize::medium, folderBox));
    auto *folderText = new QVBoxLayout;
    folderText->setSpacing(AppTheme::Gap::stacked);
    folderText->addWidget(textLabel(QStringLiteral("Shared folder"), AppTheme::uiFont(AppTheme::FontSize::small),
                                    AppTheme::textSecondary, folderBox));
    _path = new ElidedLabel(QString(), AppTheme::uiFont(AppTheme::FontSize::body, AppTheme::Weight::semiBold),
                            AppTheme::white, folderBox);
    _path->setObjectName(QStringLiteral("sharedFolder"));
    folderText->addWidget(_path);
    folderRow->addLayout(folderText, 1);
    _choose = new QPushButton(QStringLiteral("Choose Folder\u2026"), folderBox);
    _choose->setObjectName(QStringLiteral("chooseFolder"));
    AppTheme::setVariant(_choose, AppTheme::Variant::outline);
    Icons::setLeadingIcon(_choose, QStringLiteral("folder_open"), QColor::fromRgba(AppTheme::accent),
                          AppTheme::IconSize::small);
    folderRow->addWidget(_choose);
    column->addWidget(folderBox);
    column->addSpacing(AppTheme::Gap::row);

    RoundedPanel *changesBox = box(this);
    auto *changesRow = new QVBoxLayout(changesBox);
    changesRow->setContentsMargins(AppTheme::Gap::loose, AppTheme::Gap::related, AppTheme::Gap::group,
                                   AppTheme::Gap::related);
    auto *switchRow = new ToggleSwitchRow(
        QStringLiteral("Allow changes"),
        QStringLiteral("The other desk may send files here, make folders, rename and delete"), changesBox);
    _allowChanges = switchRow->toggle();
    _allowChanges->setObjectName(QStringLiteral("allowChanges"));
    _allowChanges->setAccessibleName(QStringLiteral("Allow changes"));
    changesRow->addWidget(switchRow);
    column->addWidget(changesBox);
    column->addSpacing(AppTheme::Gap::related);
    _rights = textLabel(QString(), AppTheme::uiFont(AppTheme::FontSize::caption), AppTheme::textSecondary, this);
    _rights->setObjectName(QStringLiteral("shareRights"));
    _rights->setWordWrap(true);
    column->addWidget(_rights);
    _notice = textLabel(QString(), AppTheme::uiFont(AppTheme::FontSize::caption), AppTheme::danger, this);
    _notice->setObjectName(QStringLiteral("shareNotice"));
    _notice->setWordWrap(true);
    // Stays hidden until shareFolder() refuses a folder, and is hidden again by the next one
    // accepted.
    _notice->hide();
    column->addWidget(_notice);
    column->addSpacing(AppTheme::Gap::group);

    auto *activityHeader = new QHBoxLayout;
    activityHeader->addWidget(textLabel(QStringLiteral("Activity"),
                                        AppTheme::uiFont(AppTheme::FontSize::body, AppTheme::Weight::bold),
                                        AppTheme::white, this));
    activityHeader->addStretch(1);
    _figures = textLabel(QString(), AppTheme::uiFont(AppTheme::FontSize::small), AppTheme::textSecondary, this);
    _figures->setObjectName(QStringLiteral("shareFigures"));
    activityHeader->addWidget(_figures);
    column->addLayout(activityHeader);
    column->addSpacing(AppTheme::Gap::small);
    _activityList = new QListView(this);
    _activityList->setObjectName(QStringLiteral("shareActivity"));
    _activityList->setAccessibleName(QStringLiteral("Activity"));
    _activityList->setModel(_activity);
    // Lets the view measure one row and use that height for the rest, which holds as long as the
    // rows are single lines in the same font.
    _activityList->setUniformItemSizes(true);
    _activityList->setEditTriggers(QAbstractItemView::NoEditTriggers);
    _activityList->setSelectionMode(QAbstractItemView::NoSelection);
    _activityList->setFrameShape(QFrame::NoFrame);
    _activityList->setFont(AppTheme::uiFont(AppTheme::FontSize::caption));
    // Neither the viewport nor the list fills its background, so what lies behind the list shows
    // through between the lines.
    _activityList->viewport()->setAutoFillBackground(false);
    _activityList->setAttribute(Qt::WA_NoSystemBackground);
    AppTheme::setTextColor(_activityList, AppTheme::textSecondary);
    column->addWidget(_activityList, 1);

    connect(_choose, &QPushButton::clicked, this, &FilesHostContent::_chooseFolder);
    // A checkable control acts on its state, however it was toggled.
    connect(_allowChanges, &QAbstractButton::toggled, this, [this](bool on) {
        // Before attach() there is no share to tell; the switch itself then holds the choice, and
        // attach() reads it.
        if (_share)
            _share->setAllowChanges(on);
        _addActivity(on ? QStringLiteral("Changes are allowed") : QStringLiteral("The folder is read-only"));
        _update();
    });
    _update();
}

// Expects one call per view, since it makes a new share and a new ticker, both children of this
// object. The folder and the switch may have been changed before the session began, so their
// current state is handed over first, and ready() is emitted only after the texts show the share.
void FilesHostContent::attach(PeerSession *session)
{
    _share = new FileShare(session->channel(QStringLiteral("files")), _folder, this);
    _share->setAllowChanges(_allowChanges->isChecked());
    connect(_share, &FileShare::activity, this, &FilesHostContent::_addActivity);
    connect(_share, &FileShare::activityChanged, this, &FilesHostContent::_update);
    connect(_share, &FileShare::changed, this, &FilesHostContent::_update);
    // The figures move on while files are on their way.
    auto *ticker = new QTimer(this);
    ticker->setInterval(1000);
    connect(ticker, &QTimer::timeout, this, [this] {
        // The byte counts are read again on each tick through _update(), so the figures change
        // even when no signal arrives. An idle share costs only this check.
        if (_share->transfers() > 0)
            _update();
    });
    ticker->start();
    _update();
    emit ready();
}

// With a session the share itself decides whether it takes the folder and words the problem;
// without one the only test is that the path is a folder. Either refusal returns before _folder is
// set, so the view goes on naming the folder shared before.
bool FilesHostContent::shareFolder(const QString &folder)
{
    QString problem;
    if (_share && !_share->setFolder(folder, &problem)) {
        _notice->setText(problem);
        _notice->show();
        return false;
    }
    if (!_share && !QFileInfo(folder).isDir()) {
        _notice->setText(QStringLiteral("\u201C%1\u201D is not a folder.").arg(folder));
        _notice->show();
        return false;
    }
    // Needed before a session too: attach() shares this folder, and the folder dialog starts in
    // it.
    _folder = folder;
    _notice->hide();
    _addActivity(QStringLiteral("Sharing %1").arg(folder));
    _update();
    return true;
}

// Does not block: open() returns at once, and the choice arrives through fileSelected. A cancelled
// dialog emits no such signal, so the folder stays. The connection has this view as its context,
// so it ends with the view although the dialog belongs to the window.
void FilesHostContent::_chooseFolder()
{
    auto *dialog = new QFileDialog(window(), QStringLiteral("Choose the folder to share"), _folder);
    dialog->setObjectName(QStringLiteral("shareFolderDialog"));
    dialog->setFileMode(QFileDialog::Directory);
    dialog->setOption(QFileDialog::ShowDirsOnly);
    // Qt's own dialog: the same on every desktop, reachable by screen readers, and no portal to wait for.
    dialog->setOption(QFileDialog::DontUseNativeDialog);
    dialog->setLabelText(QFileDialog::Accept, QStringLiteral("Share"));
    // A new dialog is made for each use; without this, closed ones would pile up under the window.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    connect(dialog, &QFileDialog::fileSelected, this, [this](const QString &folder) { shareFolder(folder); });
    dialog->open();
}

void FilesHostContent::_update()
{
    // Shows the path alone when the label adds nothing, else both: a label "~" for /home/ann gives
    // "~  (/home/ann)". The two values go into one arg() call, which fills both places in a single
    // pass, so a "%2" in a folder's name is left as it is.
    _path->setText(FileShare::label(_folder) == _folder
                       ? _folder
                       : QStringLiteral("%1  (%2)").arg(FileShare::label(_folder), _folder));
    // The visible text may be shortened to fit, so the accessible name carries the full path.
    _path->setAccessibleName(QStringLiteral("Shared folder: ") + _folder);
    _rights->setText(
        _allowChanges->isChecked()
            ? QStringLiteral("%1 can browse this folder, copy files from it and change what is in it.").arg(_targetName)
            : QStringLiteral("Read-only: %1 can browse this folder and copy files from it, and change "
                             "nothing.")
                  .arg(_targetName));
    // Until attach() there is nothing to count, and the figures stay empty.
    if (_share) {
        _figures->setText(QStringLiteral("%1 on their way \u2022 %2 sent \u2022 %3 received")
                              .arg(_share->transfers() == 1 ? QStringLiteral("1 file")
                                                            : QStringLiteral("%1 files").arg(_share->transfers()),
                                   LiveTransfers::sizeText(_share->bytesSent()),
                                   LiveTransfers::sizeText(_share->bytesReceived())));
    }
}

// Puts the newest line on top and drops the oldest beyond the limit: with 200 lines present, one
// more makes 201 and the last is removed. Each call replaces the model's whole list, which resets
// the view; selection and editing are off, so the reset has neither to disturb.
void FilesHostContent::_addActivity(const QString &line)
{
    QStringList lines = _activity->stringList();
    lines.prepend(QTime::currentTime().toString(QStringLiteral("HH:mm:ss  ")) + line);
    while (lines.size() > maxActivity)
        lines.removeLast();
    _activity->setStringList(lines);
    _update();
}
