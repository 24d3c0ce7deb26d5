/*
 * Shows this desk's files beside the other desk's and runs the copies and changes between them.
 * The panes only ask: their signals lead to methods here, which call the FileClient with the
 * panes' current folders, and its callbacks fill the panes again. The constructor works without a
 * client; attach() makes it and lists this desk's folder, while the other side waits for
 * _onReady(). Folder changes reported by the client are gathered by two timers, name collisions by
 * a queue that asks one question at a time, and _updateTotals() derives the transfer card from the
 * transfer model.
 */
#include "files_viewer_content.h"

#include "file_pane.h"
#include "files_dialogs.h"
#include "live/files/file_client.h"
#include "live/files/folder_access.h"
#include "live/files/live_transfers.h"
#include "live_transfer_list.h"
#include "theme/app_theme.h"
#include "widgets/icon.h"
#include "widgets/rounded_panel.h"
#include "widgets/text_label.h"

#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QMimeData>
#include <QPushButton>
#include <QSplitter>
#include <QStackedLayout>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

using FileWire::Entry;

namespace {

// A copy that ends in a folder on screen reads it again, at most this often while many files arrive.
constexpr int refreshMs = 400;

QString remoteShown(const QString &folder)
{
    return folder.isEmpty() ? QStringLiteral("the shared folder") : folder;
}

QPushButton *smallButton(const QString &text, QWidget *parent)
{
    auto *button = new QPushButton(text, parent);
    AppTheme::setVariant(button, AppTheme::Variant::outlineMuted);
    AppTheme::setStyleProperty(button, "compact", true);
    return button;
}

} // namespace

// Builds everything that needs no session. The local pane gets its folder here but no rows yet,
// and the remote one a waiting text; attach() and _onReady() start the real listings.
FilesViewerContent::FilesViewerContent(const LiveContext &context, QWidget *parent)
    : LiveContent(parent)
    , _targetName(context.targetName)
    , _local(new FilePane(FolderListing::Side::Local, QStringLiteral("Local Machine"), this))
    , _remote(new FilePane(FolderListing::Side::Remote, QStringLiteral("Remote: ") + context.targetName, this))
    , _refreshLocal(new QTimer(this))
    , _refreshRemote(new QTimer(this))
{
    setObjectName(QStringLiteral("filesViewer"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(AppTheme::FilesView::content);
    column->setSpacing(0);
    auto *split = new QSplitter(Qt::Vertical, this);
    split->setObjectName(QStringLiteral("filesSplit"));
    split->setChildrenCollapsible(false);
    split->setHandleWidth(AppTheme::FilesView::splitterHandle);
    auto *panes = new QWidget(split);
    auto *row = new QHBoxLayout(panes);
    row->setContentsMargins(AppTheme::Padding::none);
    row->setSpacing(AppTheme::Gap::group);
    row->addWidget(_local, 1);
    row->addWidget(_remote, 1);
    split->addWidget(panes);
    split->addWidget(_buildTransfers());
    split->setStretchFactor(0, 2);
    split->setStretchFactor(1, 1);
    // Two parts to the panes, one to the transfers, whatever the height; the user may move the handle.
    split->setSizes({2000, 1000});
    column->addWidget(split);

    for (QTimer *timer : {_refreshLocal, _refreshRemote}) {
        timer->setSingleShot(true);
        timer->setInterval(refreshMs);
    }
    // The folder is looked up when the timer fires, not when the change was reported, so if the
    // user has moved on within the 400 ms, the folder then shown is the one read.
    connect(_refreshLocal, &QTimer::timeout, this, [this] { showLocal(_local->folder()); });
    connect(_refreshRemote, &QTimer::timeout, this, [this] { showRemote(_remote->folder()); });

    connect(_local, &FilePane::navigateRequested, this, &FilesViewerContent::showLocal);
    connect(_remote, &FilePane::navigateRequested, this, &FilesViewerContent::showRemote);
    connect(_local, &FilePane::copyRequested, this, &FilesViewerContent::_upload);
    connect(_remote, &FilePane::copyRequested, this, &FilesViewerContent::_download);
    connect(_remote, &FilePane::dropped, this, &FilesViewerContent::_dropOnRemote);
    connect(_local, &FilePane::dropped, this, &FilesViewerContent::_dropOnLocal);
    connect(_remote, &FilePane::newFolderRequested, this, &FilesViewerContent::_newFolder);
    connect(_remote, &FilePane::renameRequested, this, &FilesViewerContent::_rename);
    connect(_remote, &FilePane::deleteRequested, this, &FilesViewerContent::_delete);
    _remote->showProblem(QStringLiteral("Waiting for the other desk to share a folder\u2026"));
    showLocal(QDir::homePath());
}

// Builds the card with a stacked layout that so far holds only the empty text; attach() adds the
// list to it. With StackAll the layout leaves both layers visible, and _updateTotals() shows one
// and hides the other by the number of rows.
QWidget *FilesViewerContent::_buildTransfers()
{
    auto *card = new RoundedPanel(QColor::fromRgba(AppTheme::surface), QColor::fromRgba(AppTheme::border),
                                  AppTheme::Radius::card, this);
    card->setObjectName(QStringLiteral("transfersCard"));
    card->setAccessibleName(QStringLiteral("Transfers"));
    _transfersCard = card;
    auto *column = new QVBoxLayout(card);
    column->setContentsMargins(AppTheme::FilesView::pane);
    column->setSpacing(0);
    auto *header = new QHBoxLayout;
    header->setSpacing(AppTheme::Gap::related);
    header->addWidget(textLabel(QStringLiteral("Transfers"),
                                AppTheme::uiFont(AppTheme::FontSize::large, AppTheme::Weight::bold), AppTheme::white,
                                card));
    _summary = textLabel(QString(), AppTheme::uiFont(AppTheme::FontSize::small), AppTheme::textSecondary, card);
    _summary->setObjectName(QStringLiteral("transferSummary"));
    header->addWidget(_summary, 1);
    _cancel = smallButton(QStringLiteral("Cancel"), card);
    _cancel->setObjectName(QStringLiteral("cancelSelected"));
    _cancelAll = smallButton(QStringLiteral("Cancel All"), card);
    _clear = smallButton(QStringLiteral("Clear Finished"), card);
    for (QPushButton *button : {_cancel, _cancelAll, _clear})
        header->addWidget(button);
    column->addLayout(header);
    column->addSpacing(AppTheme::Gap::related);
    _overall = new ProgressLine(card);
    _overall->setObjectName(QStringLiteral("overallProgress"));
    _overall->setAccessibleName(QStringLiteral("All transfers"));
    column->addWidget(_overall);
    column->addSpacing(AppTheme::Gap::small);
    _problem = textLabel(QString(), AppTheme::uiFont(AppTheme::FontSize::caption), AppTheme::danger, card);
    _problem->setObjectName(QStringLiteral("transferProblem"));
    _problem->setWordWrap(true);
    _problem->hide();
    column->addWidget(_problem);

    auto *body = new QWidget(card);
    auto *layers = new QStackedLayout(body);
    layers->setStackingMode(QStackedLayout::StackAll);
    _empty = textLabel(QStringLiteral("No file transfers yet. Select files above and press Send or Get, or drag them "
                                      "from one side to the other."),
                       AppTheme::uiFont(AppTheme::FontSize::caption), AppTheme::textTertiary, body);
    _empty->setAlignment(Qt::AlignCenter);
    _empty->setWordWrap(true);
    layers->addWidget(_empty);
    column->addWidget(body, 1);
    // The list exists once the session does; until then the empty text stands alone.
    return card;
}

// Creates the client and all that depends on it; expects one call per view. The list has to exist
// before anything leads to _updateTotals(), which tests only _client and then uses the list.
void FilesViewerContent::attach(PeerSession *session)
{
    _client = new FileClient(session->channel(QStringLiteral("files")), this);
    _client->transfers()->setTargetNames(QStringLiteral("Local Machine"), _targetName);
    // Relies on _buildTransfers() having given the parent of _empty a QStackedLayout. The
    // static_cast checks nothing, so a different layout there has to be changed here as well.
    auto *layers = static_cast<QStackedLayout *>(_empty->parentWidget()->layout());
    _list = new LiveTransferList(_client->transfers(), _empty->parentWidget());
    _list->setObjectName(QStringLiteral("transferList"));
    _list->setAccessibleName(QStringLiteral("Transfer list"));
    layers->addWidget(_list);
    layers->setCurrentWidget(_list);
    connect(_client, &FileClient::ready, this, &FilesViewerContent::_onReady);
    connect(_client, &FileClient::shareChanged, this, &FilesViewerContent::_onShareChanged);
    connect(_client, &FileClient::collision, this, [this](int row) {
        _collisions.append(row);
        _askNext();
    });
    // A copy into the folder shown, or into a folder below it (which may be new), reads it again.
    connect(_client, &FileClient::remoteFolderChanged, this, [this](const QString &folder) {
        // An empty shown folder is the top of the share, so any change lies in or below it. The
        // added slash keeps siblings apart: with "docs" shown, "docs/new" counts and "docs2" does
        // not. A running timer is left alone: changes after 0, 100 and 300 ms lead to one listing
        // at 400 ms, where restarting it would put the listing off for as long as files keep
        // arriving.
        const QString shown = _remote->folder();
        if ((shown.isEmpty() || folder == shown || folder.startsWith(shown + QLatin1Char('/'))) &&
            !_refreshRemote->isActive())
            _refreshRemote->start();
    });
    connect(_client, &FileClient::localFolderChanged, this, [this](const QString &folder) {
        const QString shown = QDir::cleanPath(_local->folder());
        const QString changed = QDir::cleanPath(folder);
        // The root already ends in a slash. Adding another would give "//", which the cleaned path
        // of a changed folder such as /home does not start with, so changes below the root would
        // be missed.
        if ((changed == shown || changed.startsWith(shown == QLatin1String("/") ? shown : shown + QLatin1Char('/'))) &&
            !_refreshLocal->isActive())
            _refreshLocal->start();
    });
    connect(_client, &FileClient::disconnected, this, [this] {
        _remote->showProblem(QStringLiteral("The connection to the other desk was lost."));
        _remote->setChangesAllowed(false);
    });
    // The constructor's call had no client and only set the folder; this one fetches the rows.
    showLocal(_local->folder());
    connect(_client->transfers(), &LiveTransfers::totalsChanged, this, &FilesViewerContent::_updateTotals);
    connect(_client->transfers(), &QAbstractItemModel::rowsInserted, this, &FilesViewerContent::_updateTotals);
    connect(_cancel, &QPushButton::clicked, this, [this] {
        for (const QModelIndex &index : _list->selectionModel()->selectedRows())
            _client->cancel(index.row());
    });
    connect(_cancelAll, &QPushButton::clicked, _client, &FileClient::cancelAll);
    connect(_clear, &QPushButton::clicked, _client->transfers(), &LiveTransfers::clearFinished);
    connect(_list->selectionModel(), &QItemSelectionModel::selectionChanged, this, &FilesViewerContent::_updateTotals);
    _updateTotals();
}

void FilesViewerContent::_onReady()
{
    _ready = true;
    _onShareChanged();
    emit ready();
}

void FilesViewerContent::_onShareChanged()
{
    _remote->setShareLabel(_client->remoteLabel());
    _remote->setChangesAllowed(_client->allowsChanges());
    // A new folder (or the first): from its top. The same folder with other rights: where it was.
    const bool another = _client->generation() != _generation;
    // A path kept from one share may not exist in another, so it is given up when the generation
    // differs. The new number is stored so that a later change of rights alone keeps the place.
    _generation = _client->generation();
    showRemote(another ? QString() : _remote->folder());
}

// Takes "" as the root. Cleaning turns "/home/ann/../bob/" into "/home/bob", so the pane holds a
// single spelling of each path. beginListing() comes before the check for a client because the
// pane is what remembers the folder until attach().
void FilesViewerContent::showLocal(const QString &folder)
{
    const QString absolute = folder.isEmpty() ? QStringLiteral("/") : QDir::cleanPath(folder);
    _local->beginListing(absolute);
    // addPage() is not told which folder a page belongs to, so each listing gets a context object
    // of its own. The previous one is deleted when the next listing starts, which is what keeps
    // late pages of the old folder apart from the new rows.
    delete _localListing;
    _localListing = new QObject(this);
    if (!_client)
        return; // listed once the session is there (attach())
    _client->listLocal(
        absolute, _localListing,
        [this, absolute](const FileClient::Entries &page, bool last, const std::optional<FileProblem> &problem) {
            if (problem)
                return _local->showProblem(FileProblems::describe(*problem, absolute));
            _local->addPage(page, last);
        });
}

// Unlike showLocal(), this leaves before touching the pane when there is no ready client, so a
// text such as the waiting message stays. The folder is a path within the share, empty for its
// top.
void FilesViewerContent::showRemote(const QString &folder)
{
    if (!_client || !_client->isReady())
        return;
    _remote->beginListing(folder);
    delete _remoteListing;
    _remoteListing = new QObject(this);
    _client->listRemote(
        folder, _remoteListing,
        [this, folder](const FileClient::Entries &page, bool last, const std::optional<FileProblem> &problem) {
            if (problem)
                return _remote->showProblem(FileProblems::describe(*problem, remoteShown(folder)));
            _remote->addPage(page, last);
        });
}

void FilesViewerContent::_download(const QList<Entry> &entries)
{
    if (_client && _client->isReady())
        _client->download(_remote->folder(), entries, _local->folder());
}

// An upload takes full paths, since dropped files may come from any folder; with /home/ann shown,
// the entry a.txt becomes /home/ann/a.txt.
void FilesViewerContent::_upload(const QList<Entry> &entries)
{
    if (!_client || !_client->isReady())
        return;
    QStringList paths;
    for (const Entry &entry : entries)
        paths << QDir(_local->folder()).filePath(entry.name);
    _client->upload(paths, _remote->folder());
}

void FilesViewerContent::_dropOnRemote(const QMimeData *data)
{
    if (!_client || !_client->isReady())
        return;
    QStringList paths;
    // URLs that are not local files are left out. Cleaning removes the slash that a folder's URL
    // may end in, so that the last part of the path is the folder's name.
    for (const QUrl &url : data->urls()) {
        if (url.isLocalFile())
            paths << QDir::cleanPath(url.toLocalFile());
    }
    if (!paths.isEmpty())
        _client->upload(paths, _remote->folder());
}

// The drag carries a folder and names, and the entries are looked up in the remote pane's rows.
// The folder must therefore still be the one shown, or a like-named entry of another folder would
// be copied. Names no longer listed are left out: of a and b, with b gone, only a is fetched.
void FilesViewerContent::_dropOnLocal(const QMimeData *data)
{
    const std::optional<std::pair<QString, QStringList>> dragged = FolderListing::remoteEntries(data);
    if (!dragged || !_client || dragged->first != _remote->folder())
        return;
    QList<Entry> entries;
    for (const QString &name : dragged->second) {
        const int row = _remote->listing()->rowOf(name);
        if (row >= 0)
            entries << _remote->listing()->entry(row);
    }
    _download(entries);
}

// Shows one question at a time: while _asking is set, further rows wait in _collisions. A row may
// have been settled since it was queued, so its range and state are tested first, and one that no
// longer asks is passed over for the next.
void FilesViewerContent::_askNext()
{
    if (_asking || _collisions.isEmpty() || !_client)
        return;
    const int row = _collisions.takeFirst();
    if (row >= _client->transfers()->rowCount() || _client->transfers()->at(row).state != LiveTransfer::State::Asking)
        return _askNext();
    const LiveTransfer &transfer = _client->transfers()->at(row);
    _asking = true;
    const QString where = transfer.direction == LiveTransfer::Direction::Download
                              ? QStringLiteral("in %1 on this desk").arg(transfer.targetFolder)
                              : QStringLiteral("in %1 on %2").arg(remoteShown(transfer.targetFolder), _targetName);
    // The dialog can outlast this view, which the guard detects before a member is used. _asking
    // is cleared before the client gets the answer, so a collision reported from inside that call
    // can open its own dialog; _askNext() then returns at once instead of opening a second.
    FilesDialogs::askCollision(
        this, transfer.targetName, where,
        [this, row, guard = QPointer<FilesViewerContent>(this)](std::optional<FileWire::Collision> rule, bool forAll) {
            if (!guard)
                return;
            _asking = false;
            _client->answer(row, rule, forAll);
            _askNext();
        });
}

// Recomputes the card from the model's current state, so it can follow a change of rows, totals or
// selection alike. Before attach() there is neither a client nor a list, and it does nothing.
void FilesViewerContent::_updateTotals()
{
    if (!_client)
        return;
    const LiveTransfers::Totals totals = _client->transfers()->totals();
    const int rows = _client->transfers()->rowCount();
    _empty->setVisible(rows == 0);
    _list->setVisible(rows > 0);
    if (totals.files == 0) {
        _summary->setText(QString());
    } else {
        QString text = QStringLiteral("%1 of %2 files \u2022 %3 of %4")
                           .arg(totals.doneFiles)
                           .arg(totals.files)
                           .arg(LiveTransfers::sizeText(totals.doneBytes), LiveTransfers::sizeText(totals.bytes));
        if (totals.failedFiles)
            text += QStringLiteral(" \u2022 %1 failed").arg(totals.failedFiles);
        _summary->setText(text);
    }
    // The bar counts in thousandths: 512 of 2048 bytes give 250. A byte total of zero is never
    // divided by; the bar is then full if there are files, as when they are all empty, and at zero
    // if there are none.
    _overall->setValue(totals.bytes ? int(totals.doneBytes * 1000 / totals.bytes) : (totals.files ? 1000 : 0));
    // A failure outranks the rest, so the bar keeps the danger color even after the other files
    // are done. The finished color needs at least one file and none running or waiting.
    _overall->setFill(totals.failedFiles                                           ? AppTheme::danger
                      : totals.files && totals.running == 0 && totals.waiting == 0 ? AppTheme::live
                                                                                   : AppTheme::primary);
    // The latest failure, in words that name the file.
    QString latest;
    for (int row = rows - 1; row >= 0 && latest.isEmpty() && totals.failedFiles; --row) {
        if (_client->transfers()->at(row).state == LiveTransfer::State::Failed)
            latest = _client->transfers()->at(row).message;
    }
    _problem->setText(latest);
    _problem->setVisible(!latest.isEmpty());
    _cancel->setEnabled(_list->selectionModel()->hasSelection());
    _cancelAll->setEnabled(totals.running + totals.waiting > 0);
    // Rows beyond those that run or wait are the ones to clear: with 5 rows, 1 running and 2
    // waiting, 5 > 3 enables the button.
    _clear->setEnabled(rows > totals.running + totals.waiting);
}

void FilesViewerContent::_newFolder()
{
    FilesDialogs::askName(this, QStringLiteral("New folder"),
                          QStringLiteral("In %1 on %2").arg(remoteShown(_remote->folder()), _targetName),
                          QStringLiteral("New folder"), QStringLiteral("Create"),
                          [this, guard = QPointer<FilesViewerContent>(this)](const QString &name) {
                              if (!guard || !_client)
                                  return;
                              _client->makeRemoteFolder(FolderAccess::join(_remote->folder(), name), this,
                                                        [this, name](const std::optional<FileProblem> &problem) {
                                                            _changeDone(problem, name);
                                                        });
                          });
}

void FilesViewerContent::_rename(const Entry &entry)
{
    FilesDialogs::askName(this, QStringLiteral("Rename \u201C%1\u201D").arg(entry.name),
                          QStringLiteral("In %1 on %2").arg(remoteShown(_remote->folder()), _targetName), entry.name,
                          QStringLiteral("Rename"),
                          [this, entry, guard = QPointer<FilesViewerContent>(this)](const QString &name) {
                              // Confirming the name unchanged sends nothing, as there is nothing
                              // to rename.
                              if (!guard || !_client || name == entry.name)
                                  return;
                              _client->renameRemote(FolderAccess::join(_remote->folder(), entry.name), name, this,
                                                    [this, entry](const std::optional<FileProblem> &problem) {
                                                        _changeDone(problem, entry.name);
                                                    });
                          });
}

void FilesViewerContent::_delete(const QList<Entry> &entries)
{
    const QString what = entries.size() == 1 ? QStringLiteral("\u201C%1\u201D").arg(entries.first().name)
                                             : QStringLiteral("%1 items").arg(entries.size());
    FilesDialogs::confirm(this, QStringLiteral("Delete %1?").arg(what),
                          QStringLiteral("On %1, with everything in it. This cannot be undone.").arg(_targetName),
                          QStringLiteral("Delete"), [this, entries, guard = QPointer<FilesViewerContent>(this)] {
                              if (!guard || !_client)
                                  return;
                              // The list was copied into the lambda, because the one passed in may
                              // be gone by the time of the answer. Each entry is a request with
                              // its own reply, so all are sent whatever becomes of the first.
                              for (const Entry &entry : entries)
                                  _client->deleteRemote(
                                      FolderAccess::join(_remote->folder(), entry.name), this,
                                      [this, name = entry.name](const std::optional<FileProblem> &problem) {
                                          _changeDone(problem, name);
                                      });
                          });
}

// Takes the reply to a new folder, a rename or a delete. The folder is read again after a failure
// too, so rows that no longer match the other desk are put right. Ten deletions answered within
// 400 ms cause one listing, because only an idle timer is started.
void FilesViewerContent::_changeDone(const std::optional<FileProblem> &problem, const QString &name)
{
    if (problem) {
        _problem->setText(FileProblems::describe(*problem, name));
        _problem->show();
    }
    if (!_refreshRemote->isActive())
        _refreshRemote->start();
}
