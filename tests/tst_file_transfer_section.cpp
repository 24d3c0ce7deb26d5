// The File Transfer section: the listings and activity at start, what Send, Get, Clear Completed and the
// target chooser do to the activity list and the notices, the transfer rules themselves, and what survives
// switching sections. Everything is simulated: no file is read or sent.
#include "models/transfer_model.h"
#include "rules/file_transfers.h"
#include "screens/desktop_shell.h"
#include "screens/sections/file_row.h"
#include "screens/sections/file_transfer_section.h"
#include "screens/sections/transfer_button.h"
#include "screens/sections/transfer_list.h"
#include "services/device_identity.h"
#include "support/screen_fixture.h"
#include "support/test_main.h"
#include "support/test_support.h"
#include "theme/app_theme.h"
#include "widgets/elided_label.h"
#include "widgets/icon.h"
#include "widgets/notice_host.h"

#include <QAbstractItemView>
#include <QAccessible>
#include <QComboBox>
#include <QLabel>
#include <QProgressBar>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>

using namespace Qt::StringLiterals;
using TestSupport::Activation;

namespace {

// What one activity row shows.
struct ShownTransfer {
    // The file's name with the short name of the other end in brackets, such as "www_html (Local
    // Machine)".
    QString title;
    // Status and detail joined by a bullet, such as "Transferring • 14.2 MB/s".
    QString state;
    // The state's colour, or 0 when the text a screen reader hears does not match the row, so that
    // such a row equals no expected one.
    QRgb colour;
    // Whole percent from 0 to 100, whereas a TransferEntry holds its progress as a fraction: 0.85
    // there is 85 here.
    int percent;
    QString icon;
    // Memberwise equality is what lets QCOMPARE work on whole lists of rows.
    bool operator==(const ShownTransfer &) const = default;
};

// Turns a row into one line of text, so that a failed QCOMPARE prints both rows in full instead of
// only saying that they differ. All five values go into a single arg() call, which replaces the
// markers in one pass, so a percent sign inside a title is not taken for a marker.
QString describe(const ShownTransfer &row)
{
    return u"%1 | %2 | #%3 | %4% | %5"_s.arg(row.title, row.state, QString::number(row.colour, 16),
                                             QString::number(row.percent), row.icon);
}

// The pixels of the bar's middle line in a grab of one row: how much of it is filled, and with which colour.
struct ShownBar {
    // Colour sampled near the left end, which barIn() takes to be the filled part.
    QRgb fill = 0;
    int filledPixels = 0;
    int width = 0;
};

// Samples the colour one hundredth of the way in from the left, x = 10 in a row 1000 pixels wide,
// then counts the pixels on that line with exactly this colour. The sample must land in the filled
// part, so the progress has to be above about 1 %; the smallest one tested is 65 %. Blended pixels
// at the ends of the bar do not match and are not counted, so callers need a small tolerance.
ShownBar barIn(const QImage &row, int barMiddle)
{
    ShownBar bar{.fill = row.pixel(row.width() / 100, barMiddle), .width = row.width()};
    for (int x = 0; x < row.width(); ++x)
        bar.filledPixels += row.pixel(x, barMiddle) == bar.fill;
    return bar;
}

} // namespace

// Qt Test calls init() before and cleanup() after each test function, and for each data row of it,
// so every case starts from a newly built section with the two initial transfers. The tests act
// through the section's own controls and read the result back through _activity() and _notices().
class TestFileTransferSection : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void rules_data();
    void rules();
    void startState();
    void sendToTheChosenTarget_data();
    void sendToTheChosenTarget();
    void getAFolder();
    void clearCompletedThenSend();
    void threeSendsAddThreeRows();
    void aNewTargetLeavesListedRowsAlone();
    void refreshButtonsDoNothing();
    void rowsAreDrawnFromTheirRecords();
    void sendsAddRowsWithoutWidgets();
    void theListScrollsWithThePage();
    void theWheelOverTheClosedChooserScrollsThePage();
    void nothingIsCutOffAtAnyWidth_data();
    void nothingIsCutOffAtAnyWidth();
    void stateSurvivesSwitchingSections();

private:
    // Holds the window that is the section's parent, so resetting it ends the section's life too.
    std::unique_ptr<ScreenFixture> _screen;
    // Not owned. It is valid only as long as the window it was created in;
    // stateSurvivesSwitchingSections() points it at a section inside a shell instead.
    FileTransferSection *_section = nullptr;

    // Replaces the current screen and section, so pointers to widgets found before the call must
    // not be used after it.
    void _build(int sectionWidth = 1060);
    QList<ShownTransfer> _activity() const;
    TransferButton *_button(const QString &accessibleName) const;
    // Looked up on every call instead of being stored, because _build() and the shell test change
    // which section is current.
    TransferList *_list() const { return _section->findChild<TransferList *>(u"transferList"_s); }
    void _chooseTarget(int row);
    NoticeHost *_notices() const { return NoticeHost::forWidget(_section); }
};

void TestFileTransferSection::init()
{
    _build();
}

void TestFileTransferSection::cleanup()
{
    _screen.reset();
    _section = nullptr;
}

// Can be called again within a test to get another width: init() has then already built a section
// at the default one, and this call discards it.
void TestFileTransferSection::_build(int sectionWidth)
{
    // The old window goes first; without this line make_unique would build the new fixture while
    // the old one still existed.
    _screen.reset();
    _screen = std::make_unique<ScreenFixture>(QSize(sectionWidth, 800));
    // The window becomes the parent and deletes the section, hence the plain new.
    _section = new FileTransferSection(_screen->window());
    // The size is set by hand, before the window is shown, so that the first layout already has
    // the width under test.
    _section->resize(_screen->window()->size());
    QVERIFY(_screen->show());
}

// Reads the rows from the model and cross-checks each against the accessibility interface. The
// painted pixels are not looked at here; rowsAreDrawnFromTheirRecords() does that.
QList<ShownTransfer> TestFileTransferSection::_activity() const
{
    // The rows in list order, top to bottom, as the list draws them and a screen reader reads them.
    QList<ShownTransfer> shown;
    TransferList *list = _list();
    // A hidden list counts as no rows. That covers the cleared list, which gives way to the
    // placeholder text, and also a whole section that is switched away, so callers must wait until
    // the section is visible before comparing.
    if (!list->isVisible())
        return shown;
    const QAbstractItemModel *rows = list->model();
    // Child i of this interface is taken to be row i of the model, which holds for a list with one
    // column and no headers.
    QAccessibleInterface *reader = QAccessible::queryAccessibleInterface(list);
    for (int i = 0; i < rows->rowCount(); ++i) {
        const QModelIndex row = rows->index(i, 0);
        const int percent = row.data(TransferModel::ProgressRole).toInt();
        const QString title = row.data().toString();
        const QString state = row.data(TransferModel::StateRole).toString();
        // A screen reader hears the row's title, state and progress.
        const QString heard = reader->child(i)->text(QAccessible::Name);
        // The expected speech is, for example, "www_html (Local Machine), Completed • Done, 100
        // %". The first arg() call fills %1 and %2, the second fills the %3 that is left.
        const bool same = heard == u"%1, %2, %3 %"_s.arg(title, state).arg(percent);
        const bool completed = row.data(TransferModel::CompletedRole).toBool();
        // A mismatch in the spoken text is folded into the colour: 0 appears as "#0" in describe()
        // and makes the comparison in the calling test fail.
        shown.append({title, state, same ? TransferList::stateColour(completed) : 0u, percent,
                      row.data(TransferModel::UploadRole).toBool() ? u"upload"_s : u"download"_s});
    }
    return shown;
}

// The names are built as "Send " or "Get " plus the file's name, so the verb tells apart buttons
// for files of the same name in the two panes.
TransferButton *TestFileTransferSection::_button(const QString &accessibleName) const
{
    return TestSupport::findByAccessibleName<TransferButton>(_section, accessibleName);
}

// Picks a target the way a user does, through the popup, so the chooser also emits the signals it
// keeps for user action, which setCurrentIndex() on the chooser would not. Rows count from 0: 1 is
// Dev-PC, 2 Office-PC, 3 Backup-Server. A failed check leaves only this helper, not the test that
// called it.
void TestFileTransferSection::_chooseTarget(int row)
{
    auto *chooser = _section->findChild<QComboBox *>(u"targetChooser"_s);
    QVERIFY(chooser);
    chooser->showPopup();
    // The key press below goes to the popup's view, so the popup has to be up first.
    QTRY_VERIFY(chooser->view()->isVisible());
    // This only moves the highlight in the popup; the Return key that follows makes it the choice.
    chooser->view()->setCurrentIndex(chooser->model()->index(row, 0));
    QTest::keyClick(chooser->view(), Qt::Key_Return);
    // Waiting for the popup to close keeps it from catching the clicks that the test makes next.
    QTRY_VERIFY(!chooser->view()->isVisible());
}

// The short name ends at the first blank, whatever comes after it. "A  B (1)" therefore gives "A",
// a name without a blank stays whole, and a leading blank leaves nothing.
void TestFileTransferSection::rules_data()
{
    QTest::addColumn<QString>("target");
    QTest::addColumn<QString>("shortName");
    QTest::newRow("first entry") << u"Ubuntu-Server (10.0.0.15)"_s << u"Ubuntu-Server"_s;
    QTest::newRow("another entry") << u"Backup-Server (10.0.0.30)"_s << u"Backup-Server"_s;
    QTest::newRow("no blank") << u"Dev-PC"_s << u"Dev-PC"_s;
    QTest::newRow("two blanks") << u"A  B (1)"_s << u"A"_s;
    QTest::newRow("leading blank") << u" lead"_s << QString();
}

// Checks the FileTransfers functions directly, without going through the section's widgets.
void TestFileTransferSection::rules()
{
    QFETCH(QString, target);
    QFETCH(QString, shortName);
    QCOMPARE(FileTransfers::shortName(target), shortName);
    // An upload entry stores the short name of the target, while the notice checked below carries
    // the full text with the bracketed part.
    const TransferEntry up = FileTransfers::upload(u"a.txt"_s, target);
    QCOMPARE(up, (TransferEntry{u"a.txt"_s, u"Upload"_s, shortName, 0.85, u"18.4 MB/s"_s, u"Transferring"_s}));
    QCOMPARE(FileTransfers::uploadNotice(u"a.txt"_s, target), u"Uploading \"a.txt\" to %1 via SFTP..."_s.arg(target));
    // A download is the same whatever the target.
    QCOMPARE(FileTransfers::download(u"a.txt"_s),
             (TransferEntry{u"a.txt"_s, u"Download"_s, u"Local Machine"_s, 1.0, u"Done"_s, u"Completed"_s}));
    QCOMPARE(FileTransfers::downloadNotice(u"a.txt"_s), u"Downloaded \"a.txt\" to ~/Downloads"_s);

    // Two initial records plus the new one give 3, with the new one in front. Clearing then
    // empties the list although the new entry is still "Transferring": the status does not decide
    // what goes.
    QList<TransferEntry> list = FileTransfers::initialTransfers();
    FileTransfers::addNewest(list, up);
    QCOMPARE(list.size(), 3);
    QCOMPARE(list.constFirst(), up);
    FileTransfers::clearCompleted(list);
    QVERIFY(list.isEmpty());
}

// Pins down what the other tests build on: the first target is chosen, each pane has five rows,
// and there are two transfers, one completed and one at 65 %.
void TestFileTransferSection::startState()
{
    FIND_REQUIRED(QComboBox, chooser, _section, u"Target machine"_s);
    QCOMPARE(chooser->currentText(), u"Ubuntu-Server (10.0.0.15)"_s);
    // The order matters as well as the names, because _chooseTarget() picks by row number.
    QStringList targets;
    for (int i = 0; i < chooser->count(); ++i)
        targets << chooser->itemText(i);
    QCOMPARE(targets, (QStringList{u"Ubuntu-Server (10.0.0.15)"_s, u"Dev-PC (192.168.1.25)"_s,
                                   u"Office-PC (192.168.1.10)"_s, u"Backup-Server (10.0.0.30)"_s}));
    FIND_REQUIRED(QLabel, remoteTitle, _section, u"remoteTitle"_s);
    QCOMPARE(remoteTitle->text(), u"Remote: Ubuntu-Server (10.0.0.15)"_s);
    FIND_REQUIRED(QLabel, localTitle, _section, u"localTitle"_s);
    QCOMPARE(localTitle->text(), u"Local Machine (~/Projects/Marlox)"_s);

    // Each pane lists its five entries in order; folders are amber, files grey; every row has its button.
    for (const bool local : {true, false}) {
        FIND_REQUIRED(QWidget, pane, _section, local ? u"localPane"_s : u"remotePane"_s);
        // The expected names and sizes come from the same functions as the rules, so this loop
        // checks that the rows show the data, not what the data is.
        const QList<FileEntry> files = local ? FileTransfers::localFiles() : FileTransfers::remoteFiles();
        const QList<FileRow *> rows = pane->findChildren<FileRow *>();
        // Has to come before the loop, which indexes the rows from 0 to 4 without looking at the
        // size again.
        QCOMPARE(rows.size(), 5);
        for (int i = 0; i < 5; ++i) {
            QCOMPARE(rows[i]->findChild<QLabel *>(u"fileName"_s)->text(), files[i].name);
            QCOMPARE(rows[i]->findChild<QLabel *>(u"fileSize"_s)->text(), files[i].size);
            const QRgb iconColour = rows[i]->findChild<IconView *>(u"fileIcon"_s)->color().rgba();
            QCOMPARE(iconColour, files[i].isDir ? AppTheme::amber : AppTheme::textSecondary);
            QCOMPARE(rows[i]->button()->kind(), local ? TransferButton::Kind::Send : TransferButton::Kind::Get);
            QCOMPARE(rows[i]->button()->accessibleName(), (local ? u"Send "_s : u"Get "_s) + files[i].name);
            QCOMPARE(rows[i]->button()->text(), local ? u"Send"_s : u"Get"_s);
            QVERIFY(rows[i]->button()->isEnabled());
        }
    }
    // The loop above compares each icon with the record's isDir flag and would pass even if the
    // wrong entries were flagged. Naming the three amber rows here settles which entries are
    // folders.
    QStringList folders;
    for (const FileRow *row : _section->findChildren<FileRow *>())
        if (row->findChild<IconView *>(u"fileIcon"_s)->color().rgba() == AppTheme::amber)
            folders << row->findChild<QLabel *>(u"fileName"_s)->text();
    QCOMPARE(folders, (QStringList{u"assets_release"_s, u"www_html"_s, u"app_logs"_s}));

    QCOMPARE(_activity(),
             (QList<ShownTransfer>{{u"database_schema.sql (Ubuntu-Server)"_s, u"Completed \u2022 Done (1.4 MB)"_s,
                                    AppTheme::live, 100, u"upload"_s},
                                   {u"project_backup_v2.tar.gz (Ubuntu-Server)"_s, u"Transferring \u2022 14.2 MB/s"_s,
                                    AppTheme::accent, 65, u"upload"_s}}));
    // Row 0 has to end above the start of row 1, so the order in the model is also the order on
    // screen.
    QVERIFY(_list()->rowRect(0).bottom() < _list()->rowRect(1).top());
    QVERIFY(!_section->findChild<QLabel *>(u"noTransfers"_s)->isVisible());
}

// One data row for each way to press the button: mouse, keyboard and accessible action.
void TestFileTransferSection::sendToTheChosenTarget_data()
{
    QTest::addColumn<Activation>("how");
    for (const Activation how : {Activation::Click, Activation::Keyboard, Activation::AccessibleAction})
        QTest::newRow(TestSupport::activationName(how)) << how;
}

// Follows one upload from the chosen target to the new row and through the whole life of its
// notice.
void TestFileTransferSection::sendToTheChosenTarget()
{
    QFETCH(Activation, how);
    _chooseTarget(1);
    FIND_REQUIRED(QLabel, remoteTitle, _section, u"remoteTitle"_s);
    QCOMPARE(remoteTitle->text(), u"Remote: Dev-PC (192.168.1.25)"_s);
    // The spy is set up before the send, so it cannot miss the moment the notice goes.
    QSignalSpy hidden(_notices(), &NoticeHost::noticeHidden);

    TransferButton *send = _button(u"Send config.production.env"_s);
    QVERIFY(send);
    TestSupport::activate(send, how);

    // A screen reader's press clicks the button a moment later.
    QTRY_COMPARE(_activity().size(), 3);
    // Read again after the wait, since QTRY_COMPARE calls _activity() anew on each try and keeps
    // no result.
    const QList<ShownTransfer> rows = _activity();
    QCOMPARE(describe(rows[0]), describe({u"config.production.env (Dev-PC)"_s, u"Transferring \u2022 18.4 MB/s"_s,
                                          AppTheme::accent, 85, u"upload"_s}));
    // The new row went in on top and pushed the former first row down, with its old target still
    // in the title.
    QCOMPARE(rows[1].title, u"database_schema.sql (Ubuntu-Server)"_s);

    const QString text = u"Uploading \"config.production.env\" to Dev-PC (192.168.1.25) via SFTP..."_s;
    // Tried repeatedly because the notice may appear only after the event loop has run.
    QTRY_COMPARE(_notices()->currentText(), text);
    QCOMPARE(_notices()->current()->background.rgba(), AppTheme::primary);
    QCOMPARE(_notices()->current()->durationMs, 2000);
    // The clock starts when the test sees the notice, which can be a little after it appeared. A
    // notice of 2000 ms seen 100 ms late has about 1900 ms left, so the lower bound is 1500 and
    // the wait is allowed 3000.
    QElapsedTimer clock;
    clock.start();
    QTRY_COMPARE_WITH_TIMEOUT(hidden.size(), 1, 3000);
    QVERIFY2(clock.elapsed() >= 1500, qPrintable(QString::number(clock.elapsed())));
    QCOMPARE(_notices()->currentText(), QString());
}

// A download names the local machine as its other end and is complete at once, at 100 %, and a
// folder is treated just like a file.
void TestFileTransferSection::getAFolder()
{
    _chooseTarget(3); // a download does not depend on the target
    TransferButton *get = _button(u"Get www_html"_s);
    QVERIFY(get);
    QTest::mouseClick(get, Qt::LeftButton);
    const QList<ShownTransfer> rows = _activity();
    QCOMPARE(rows.size(), 3);
    QCOMPARE(describe(rows[0]),
             describe({u"www_html (Local Machine)"_s, u"Completed \u2022 Done"_s, AppTheme::live, 100, u"download"_s}));
    QTRY_COMPARE(_notices()->currentText(), u"Downloaded \"www_html\" to ~/Downloads"_s);
    QCOMPARE(_notices()->current()->background.rgba(), AppTheme::live);
    QCOMPARE(_notices()->current()->durationMs, 2000);
}

void TestFileTransferSection::clearCompletedThenSend()
{
    FIND_REQUIRED(QToolButton, clear, _section, u"clearCompleted"_s);
    QCOMPARE(clear->text(), u"Clear Completed"_s);
    FIND_REQUIRED(QWidget, card, _section, u"activityCard"_s);
    // Measured while the list is still shown; once it is cleared, its position no longer tells
    // where the rows began.
    const int rowsTop = _list()->mapTo(card, QPoint()).y();
    QSignalSpy shown(_notices(), &NoticeHost::noticeShown);
    // Every row goes, the one still transferring included.
    QTest::mouseClick(clear, Qt::LeftButton);
    // Empty here means that the list is hidden, which is how _activity() reports a cleared list.
    QVERIFY(_activity().isEmpty());
    FIND_REQUIRED(QLabel, empty, _section, u"noTransfers"_s);
    QCOMPARE(empty->text(), u"No active file transfers. Select any file above to transfer."_s);
    QTRY_VERIFY(empty->isVisible());
    // The text has 16 pixels of room above it (below where the rows began) and below it (above the card's
    // inner margin of 16).
    TestSupport::settle();
    // The label's place in the card's coordinates, the same ones rowsTop was taken in. The layout
    // has to have settled first, or the old geometry would be read.
    const QRect text(empty->mapTo(card, QPoint()), empty->size());
    QCOMPARE(text.top(), rowsTop + 16);
    // QRect::bottom() is the last row inside the rectangle, hence the extra 1. With a card 100
    // high and a text from 48 to 67, 100 - 67 - 1 leaves 32: the text's own 16 plus the card's
    // margin of 16.
    QCOMPARE(card->height() - text.bottom() - 1, 16 + 16);
    // Again on an empty list: nothing changes.
    TestSupport::activate(clear, Activation::Keyboard);
    QVERIFY(_activity().isEmpty());
    QVERIFY(empty->isVisible());
    // Covers both presses: neither the one that removed rows nor the one on the empty list brought
    // up a notice.
    QCOMPARE(shown.size(), 0);

    // The next send has to bring the list back and hide the placeholder. Its row stands alone, so
    // the cleared records do not return.
    QTest::mouseClick(_button(u"Send database_schema.sql"_s), Qt::LeftButton);
    QCOMPARE(_activity().size(), 1);
    QCOMPARE(_activity()[0].title, u"database_schema.sql (Ubuntu-Server)"_s);
    QVERIFY(!empty->isVisible());
}

// Repeated sends of one file are not merged: 2 initial rows plus 3 equal ones make 5.
void TestFileTransferSection::threeSendsAddThreeRows()
{
    TransferButton *send = _button(u"Send ssl_certificate.crt"_s);
    for (int i = 0; i < 3; ++i)
        QTest::mouseClick(send, Qt::LeftButton);
    const QList<ShownTransfer> rows = _activity();
    QCOMPARE(rows.size(), 5);
    const ShownTransfer expected{u"ssl_certificate.crt (Ubuntu-Server)"_s, u"Transferring \u2022 18.4 MB/s"_s,
                                 AppTheme::accent, 85, u"upload"_s};
    for (int i = 0; i < 3; ++i)
        QCOMPARE(describe(rows[i]), describe(expected));
    // Each notice waits its turn: one on screen, two behind it.
    QTRY_VERIFY(!_notices()->currentText().isEmpty());
    // Holds only while the first notice is still up. Once its 2 seconds are over, the next one
    // would move up and one fewer would be waiting.
    QCOMPARE(_notices()->pendingCount(), 2);
}

// The target is written into a row when it is sent. Changing it later affects the remote title and
// later sends, but neither the listed rows nor the files in the remote pane.
void TestFileTransferSection::aNewTargetLeavesListedRowsAlone()
{
    QTest::mouseClick(_button(u"Send database_schema.sql"_s), Qt::LeftButton);
    QStringList remoteNames;
    for (const FileRow *row : _section->findChild<QWidget *>(u"remotePane"_s)->findChildren<FileRow *>())
        remoteNames << row->findChild<QLabel *>(u"fileName"_s)->text();

    _chooseTarget(3);
    QCOMPARE(_section->findChild<QLabel *>(u"remoteTitle"_s)->text(), u"Remote: Backup-Server (10.0.0.30)"_s);
    QStringList after;
    for (const FileRow *row : _section->findChild<QWidget *>(u"remotePane"_s)->findChildren<FileRow *>())
        after << row->findChild<QLabel *>(u"fileName"_s)->text();
    QCOMPARE(after, remoteNames);
    QList<ShownTransfer> rows = _activity();
    QCOMPARE(rows.size(), 3);
    QCOMPARE(rows[0].title, u"database_schema.sql (Ubuntu-Server)"_s);

    QTest::mouseClick(_button(u"Send database_schema.sql"_s), Qt::LeftButton);
    rows = _activity();
    // The same file now stands twice, under the new target on top and under the old one below.
    QCOMPARE(rows[0].title, u"database_schema.sql (Backup-Server)"_s);
    QCOMPARE(rows[1].title, u"database_schema.sql (Ubuntu-Server)"_s);
}

// Checks that the buttons look usable, enabled and with a tooltip, yet leave the rows, the file
// listings and the notices as they were.
void TestFileTransferSection::refreshButtonsDoNothing()
{
    const QList<ShownTransfer> before = _activity();
    QSignalSpy shown(_notices(), &NoticeHost::noticeShown);
    for (const QString &name : {u"Refresh Local"_s, u"Refresh Remote"_s}) {
        FIND_REQUIRED(QToolButton, refresh, _section, name);
        QCOMPARE(refresh->toolTip(), name);
        QVERIFY(refresh->isEnabled());
        TestSupport::activate(refresh, Activation::Click);
        TestSupport::activate(refresh, Activation::AccessibleAction);
    }
    QCOMPARE(_activity(), before);
    QCOMPARE(_section->findChildren<FileRow *>().size(), 10);
    // An accessible press takes effect a moment later and a notice may be queued, so pending
    // events have to run before zero notices means anything.
    QCoreApplication::processEvents();
    QCOMPARE(shown.size(), 0);
}

void TestFileTransferSection::rowsAreDrawnFromTheirRecords()
{
    QTest::mouseClick(_button(u"Send config.production.env"_s), Qt::LeftButton);
    QTest::mouseClick(_button(u"Get nginx.conf"_s), Qt::LeftButton);
    TransferList *list = _list();
    // The list grows to fit its rows after the clicks, so grabbing a row has to wait until all
    // four have their place.
    QTRY_COMPARE(list->height(), 4 * list->rowHeight());
    // The bar is the row's lowest part; its fill is green when done, blue while transferring, and as long as
    // the progress: the download on top (100 %), the upload (85 %), then the two records of the start.
    struct Expected {
        QRgb bar;
        int percent;
    };
    const QList<Expected> expected{
        {AppTheme::live, 100}, {AppTheme::primary, 85}, {AppTheme::live, 100}, {AppTheme::primary, 65}};
    for (int i = 0; i < expected.size(); ++i) {
        // The rectangle is in the list's coordinates, which grab() expects; in the image the row
        // then starts at 0,0.
        const QRect box = list->rowRect(i);
        const QImage row = list->grab(box).toImage();
        // Counts up from the row's lower edge, because the bar is the lowest part: in a row 50
        // high the scanned line is y = 42.
        const ShownBar bar = barIn(row, box.height() - 6 - 2);
        QCOMPARE(bar.fill, expected[i].bar);
        // Allows one percentage point either way. For 85 % in a row 1000 pixels wide, anything
        // from 840 to 860 filled pixels passes.
        QVERIFY2(qAbs(100.0 * bar.filledPixels / bar.width - expected[i].percent) <= 1,
                 qPrintable(u"row %1: %2 of %3 pixels"_s.arg(i).arg(bar.filledPixels).arg(bar.width)));
        // The direction's icon and the state share the state's colour: some pixel of the icon shows it.
        const QRgb state = TransferList::stateColour(expected[i].bar == AppTheme::live);
        bool iconInColour = false;
        // Searches a block of 14 by 14 pixels at the left edge, starting 6 down. One exact match
        // is enough, since the edges of the icon are blended with the background.
        for (int y = 6; y < 6 + 14; ++y)
            for (int x = 0; x < 14; ++x)
                iconInColour |= row.pixel(x, y) == state;
        QVERIFY2(iconInColour, qPrintable(u"row %1"_s.arg(i)));
    }
}

void TestFileTransferSection::sendsAddRowsWithoutWidgets()
{
    // Each Send adds one row to the list, not a widget of its own: the window holds as many widgets with
    // hundreds of transfers as with two, so adding one costs the same however long the list is.
    const qsizetype widgets = _section->findChildren<QWidget *>().size();
    TransferButton *send = _button(u"Send database_schema.sql"_s);
    constexpr int sends = 300;
    for (int i = 0; i < sends; ++i)
        send->click();
    // Lets queued work run before the count, so that widgets created late would be noticed too.
    QCoreApplication::processEvents();
    QCOMPARE(_section->findChildren<QWidget *>().size(), widgets);
    QCOMPARE(_list()->model()->rowCount(), sends + 2);
    // 300 sends plus the 2 initial rows: the list's height keeps growing with the rows instead of
    // stopping at some limit.
    QTRY_COMPARE(_list()->height(), (sends + 2) * _list()->rowHeight());
    // With every send added on top, the older of the two initial records must still be the last
    // row.
    QCOMPARE(_activity().constLast().title, u"project_backup_v2.tar.gz (Ubuntu-Server)"_s);
}

void TestFileTransferSection::theListScrollsWithThePage()
{
    // The list is as tall as its rows: a wheel turned over it scrolls the page, not the list.
    TransferButton *send = _button(u"Send database_schema.sql"_s);
    // 40 sends and the 2 initial rows make the 42 that the height is checked against, far more
    // than the window of 800 pixels can be expected to show.
    for (int i = 0; i < 40; ++i)
        send->click();
    FIND_REQUIRED(QScrollArea, scroll, _section, u"fileTransferScroll"_s);
    TransferList *list = _list();
    QTRY_COMPARE(list->height(), 42 * list->rowHeight());
    // The list's top at the top of the page's view.
    scroll->verticalScrollBar()->setValue(list->mapTo(scroll->widget(), QPoint()).y());
    // Read back instead of reusing the requested value, because a scroll bar limits what it is
    // given to its range.
    const int page = scroll->verticalScrollBar()->value();
    // Proves that the scroll was not cut short, so that row 1 really lies under the pointer when
    // the wheel turns.
    QCOMPARE(list->mapTo(scroll->viewport(), QPoint()).y(), 0);
    // The wheel event goes to the list's viewport, so the point has to be converted from the
    // list's own coordinates.
    const QPoint over = list->viewport()->mapFrom(list, list->rowRect(1).center());
    TestSupport::turnWheel(list->viewport(), over, -120);
    QTRY_VERIFY(scroll->verticalScrollBar()->value() > page);
    // The list's own scroll bar stays at 0; otherwise both could have moved and the check on the
    // page alone would still pass.
    QCOMPARE(list->verticalScrollBar()->value(), 0);
}

void TestFileTransferSection::theWheelOverTheClosedChooserScrollsThePage()
{
    // On a low window the page scrolls past the chooser: the wheel scrolls the page on, and the target stays.
    _build(500);
    // Only the section is made lower, the window keeps its height. This makes the page taller than
    // its view, which the check on the scroll bar's maximum confirms.
    _section->resize(500, 400);
    TestSupport::settle();
    FIND_REQUIRED(QScrollArea, scroll, _section, u"fileTransferScroll"_s);
    FIND_REQUIRED(QComboBox, chooser, _section, u"targetChooser"_s);
    QVERIFY(scroll->verticalScrollBar()->maximum() > 0);
    for (int step = 0; step < 2; ++step)
        TestSupport::turnWheel(chooser, chooser->rect().center(), -120);
    QCoreApplication::processEvents();
    // A closed QComboBox normally steps through its entries when the wheel turns over it; two
    // steps down would have ended on Office-PC.
    QCOMPARE(chooser->currentText(), u"Ubuntu-Server (10.0.0.15)"_s);
    QCOMPARE(_section->findChild<QLabel *>(u"remoteTitle"_s)->text(), u"Remote: Ubuntu-Server (10.0.0.15)"_s);
    QVERIFY(scroll->verticalScrollBar()->value() > 0);
}

// Widths of the whole window; the test takes 220 off each to get the section's width, so 720 gives
// a section of 500.
void TestFileTransferSection::nothingIsCutOffAtAnyWidth_data()
{
    QTest::addColumn<int>("windowWidth");
    for (const int width : {720, 800, 900, 1034, 1280, 1600})
        QTest::addRow("%d", width) << width;
}

void TestFileTransferSection::nothingIsCutOffAtAnyWidth()
{
    QFETCH(int, windowWidth);
    _build(windowWidth - 220);
    FIND_REQUIRED(QScrollArea, scroll, _section, u"fileTransferScroll"_s);
    QCoreApplication::processEvents();
    // Collects what sticks out of the view on the right, so the failure message can name it.
    const QStringList cut = TestSupport::cutOffOnTheRight(scroll->widget(), scroll->viewport());
    QVERIFY2(cut.isEmpty(), qPrintable(cut.join(u", "_s)));
    // The panes share a row when there is room, and otherwise stand one above the other; either way a
    // file's name keeps room to be read, and every button is whole.
    FIND_REQUIRED(QWidget, local, _section, u"localPane"_s);
    FIND_REQUIRED(QWidget, remote, _section, u"remotePane"_s);
    // The width left for the panes. A section of 500 whose view takes the full width has 452. The
    // limit it is compared with comes from the section's class, so the test follows if that
    // changes.
    const int content = scroll->viewport()->width() - 48;
    if (content >= FileTransferSection::sideBySideWidth) {
        QCOMPARE(local->y(), remote->y());
        // An odd number of pixels cannot be split evenly, so the panes may differ by one.
        QVERIFY(qAbs(local->width() - remote->width()) <= 1);
    } else {
        // Strictly greater, so stacked panes must neither overlap nor touch.
        QVERIFY(remote->y() > local->y() + local->height());
    }
    for (const FileRow *row : _section->findChildren<FileRow *>()) {
        QVERIFY(row->findChild<QLabel *>(u"fileName"_s)->width() >= 90);
        QCOMPARE(row->button()->size(), row->button()->sizeHint());
    }
}

// Uses a complete shell in a fixture of its own. The section built by init() stays alive in
// _screen but is not looked at, because _section, and with it every helper, is pointed at the
// shell's section.
void TestFileTransferSection::stateSurvivesSwitchingSections()
{
    ScreenFixture screen;
    QVERIFY(
        TestSupport::writeFile(TestSupport::identityFilePath(),
                               R"({"deskId":"824631908","signalHost":"127.0.0.1","signalPort":1,"hostname":"test"})"));
    // Comes after the file is written and before the shell is built, so that an identity loaded
    // from here on is the one just written and not one kept from earlier.
    DeviceIdentity::instance().resetForTests();
    auto *shell = new DesktopShell(screen.window());
    shell->resize(screen.window()->size());
    QVERIFY(screen.show());
    // The cast gives null if the shell returns another type, and the check that follows stops the
    // test there.
    _section = qobject_cast<FileTransferSection *>(shell->section(Section::FileTransfer));
    QVERIFY(_section);
    QTest::mouseClick(shell->findChild<QWidget *>(u"nav:File Transfer"_s), Qt::LeftButton);
    QTRY_VERIFY(_section->isVisible());
    _chooseTarget(2);
    QTest::mouseClick(_button(u"Send assets_release"_s), Qt::LeftButton);
    // Taken while the section is on screen; once it is hidden, _activity() would return an empty
    // list.
    const QList<ShownTransfer> before = _activity();
    QCOMPARE(before.size(), 3);

    QTest::mouseClick(shell->findChild<QWidget *>(u"nav:Settings"_s), Qt::LeftButton);
    QTRY_VERIFY(!_section->isVisible());
    QTest::mouseClick(shell->findChild<QWidget *>(u"nav:File Transfer"_s), Qt::LeftButton);
    // Needed before the comparison for the same reason: until the section is visible again, no
    // rows would be reported.
    QTRY_VERIFY(_section->isVisible());
    QCOMPARE(_activity(), before);
    QCOMPARE(_section->findChild<QComboBox *>(u"targetChooser"_s)->currentText(), u"Office-PC (192.168.1.10)"_s);
    QCOMPARE(before[0].title, u"assets_release (Office-PC)"_s);
    // The section goes with the local fixture at the end of this function, so the pointer must not
    // outlive it.
    _section = nullptr;
}

// The moc file is included below because the Q_OBJECT class is defined in this source file and not
// in a header.
MARLOX_TEST_MAIN(TestFileTransferSection)
#include "tst_file_transfer_section.moc"
