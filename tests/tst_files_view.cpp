// The live view of a file session as its users meet it, in one process: the viewer's two panes and transfer
// list and the host's sharing controls, attached to the two ends of a loopback session. Drops from a file
// manager and between the panes, the rows' own buttons, the keys, the sorts, the host's switch however it is
// pressed, another shared folder, a collision answered in the window, and every control reachable and named
// at the widest and the narrowest size of the live view.
#include "live/files/file_client.h"
#include "live/files/file_share.h"
#include "live/files/live_transfers.h"
#include "screens/files/file_pane.h"
#include "screens/files/files_host_content.h"
#include "screens/files/files_viewer_content.h"
#include "screens/files/live_transfer_list.h"
#include "support/file_trees.h"
#include "support/loopback_channel.h"
#include "support/screen_fixture.h"
#include "support/test_main.h"
#include "support/test_support.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QSignalSpy>
#include <QUrl>
#include <QtTest>

using namespace Qt::StringLiterals;
using FileTrees::makeFile;
using TestSupport::Activation;

Q_DECLARE_METATYPE(TestSupport::Activation)

namespace {

constexpr int waitMs = 30000;

// The two contents side by side in one window, on a loopback session, each with a folder of its own.
struct Views {
    ScreenFixture screen{QSize(1800, 560)};
    QTemporaryDir shared;
    QTemporaryDir mine;
    LoopbackSession::Pair sessions = LoopbackSession::pair();
    FilesViewerContent *viewer = nullptr;
    FilesHostContent *host = nullptr;

    bool start(bool allowChanges = true)
    {
        viewer = new FilesViewerContent(LiveContext{nullptr, u"Desk 123 456 789"_s, false}, screen.window());
        host = new FilesHostContent(LiveContext{nullptr, u"Desk 987 654 321"_s, true}, screen.window());
        viewer->setGeometry(0, 0, 860, 520);
        host->setGeometry(900, 0, 860, 520);
        if (!host->shareFolder(shared.path()))
            return false;
        host->attach(sessions.host.get());
        viewer->attach(sessions.viewer.get());
        if (allowChanges)
            host->findChild<QAbstractButton *>(u"allowChanges"_s)->setChecked(true);
        if (!screen.show())
            return false;
        viewer->showLocal(mine.path());
        return QTest::qWaitFor([this] { return viewer->client()->isReady() && !remote()->listing()->isLoading(); },
                               waitMs);
    }
    FilePane *remote() const { return viewer->remotePane(); }
    FilePane *local() const { return viewer->localPane(); }
    bool idle() const
    {
        return QTest::qWaitFor([this] { return viewer->client()->isIdle(); }, waitMs);
    }
    bool listed(FilePane *pane, const QString &name) const
    {
        return QTest::qWaitFor([pane, name] { return pane->listing()->rowOf(name) >= 0; }, waitMs);
    }
    QString stateOf(const QString &name) const
    {
        const LiveTransfers *transfers = viewer->client()->transfers();
        for (int row = 0; row < transfers->rowCount(); ++row) {
            if (transfers->at(row).name == name)
                return LiveTransfers::statusText(transfers->at(row));
        }
        return {};
    }
};

// A drop as a file manager or the other pane makes it: enter, move, drop, at the middle of the list.
void drop(FileListView *list, QMimeData *data)
{
    QWidget *target = list->viewport();
    const QPoint at = target->rect().center();
    QDragEnterEvent enter(at, Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &enter);
    QVERIFY(enter.isAccepted());
    QDragMoveEvent move(at, Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &move);
    QVERIFY(move.isAccepted());
    QDropEvent dropped(at, Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &dropped);
    QVERIFY(dropped.isAccepted());
}

QStringList names(const FolderListing *listing)
{
    QStringList shown;
    for (int row = 0; row < listing->rowCount(); ++row)
        shown << listing->entry(row).name;
    return shown;
}

} // namespace

class TestFilesView : public QObject {
    Q_OBJECT

private slots:
    // Files dropped from the desktop's file manager go to the other desk; entries dragged from the other
    // desk's pane to this one come here. A drop of what a pane does not take is refused.
    void dropsCopyBothWays()
    {
        Views views;
        QTemporaryDir desktop;
        QVERIFY(makeFile(desktop.filePath(u"from the desktop.txt"_s), "dropped", 1500000000));
        QVERIFY(FileTrees::makeTree(desktop.filePath(u"a folder"_s)));
        QVERIFY(makeFile(views.shared.filePath(u"remote.bin"_s), FileTrees::randomBytes(300000), 1500000001));
        QVERIFY(views.start());

        QMimeData files;
        files.setUrls({QUrl::fromLocalFile(desktop.filePath(u"from the desktop.txt"_s)),
                       QUrl::fromLocalFile(desktop.filePath(u"a folder"_s))});
        drop(views.remote()->list(), &files);
        QVERIFY(views.idle());
        QCOMPARE(TestSupport::readFile(views.shared.filePath(u"from the desktop.txt"_s)), "dropped");
        QCOMPARE(FileTrees::difference(desktop.filePath(u"a folder"_s), views.shared.filePath(u"a folder"_s)),
                 QString());
        QVERIFY(views.listed(views.remote(), u"a folder"_s));

        // From the other desk's pane to this desk's, as the pane's own drag carries it.
        const int row = views.remote()->listing()->rowOf(u"remote.bin"_s);
        QVERIFY(row >= 0);
        std::unique_ptr<QMimeData> dragged(
            views.remote()->listing()->mimeData({views.remote()->listing()->index(row)}));
        drop(views.local()->list(), dragged.get());
        QVERIFY(views.idle());
        QCOMPARE(TestSupport::readFile(views.mine.filePath(u"remote.bin"_s)), FileTrees::randomBytes(300000));
        QCOMPARE(QFileInfo(views.mine.filePath(u"remote.bin"_s)).lastModified().toSecsSinceEpoch(), 1500000001);
        QVERIFY(views.listed(views.local(), u"remote.bin"_s));

        // This desk's own files dropped on this desk's pane are not a copy of this session's.
        QMimeData local;
        local.setUrls({QUrl::fromLocalFile(desktop.filePath(u"from the desktop.txt"_s))});
        QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &local, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(views.local()->list()->viewport(), &enter);
        QVERIFY(!enter.isAccepted());
    }

    // A row's own Send or Get button copies that entry; Enter opens a folder and Backspace goes back up.
    void rowButtonsAndKeys()
    {
        Views views;
        QVERIFY(makeFile(views.shared.filePath(u"inner/deep.txt"_s), "deep"));
        QVERIFY(makeFile(views.shared.filePath(u"top.txt"_s), "top"));
        QVERIFY(views.start());
        FileListView *list = views.remote()->list();
        const int row = views.remote()->listing()->rowOf(u"top.txt"_s);
        const QRect button = list->buttonRect(list->visualRect(views.remote()->listing()->index(row)));
        QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, button.center());
        QVERIFY(views.idle());
        QCOMPARE(TestSupport::readFile(views.mine.filePath(u"top.txt"_s)), "top");

        list->setFocus();
        list->setCurrentIndex(views.remote()->listing()->index(views.remote()->listing()->rowOf(u"inner"_s)));
        QTest::keyClick(list, Qt::Key_Return);
        QTRY_COMPARE(views.remote()->folder(), u"inner"_s);
        QTRY_VERIFY(views.remote()->listing()->rowOf(u"deep.txt"_s) >= 0);
        QTest::keyClick(list, Qt::Key_Backspace);
        QTRY_COMPARE(views.remote()->folder(), QString());
        QTRY_VERIFY(views.remote()->listing()->rowOf(u"top.txt"_s) >= 0);
    }

    // The sort drop-down orders the rows by name, size or date, either way, folders first.
    void sortsByNameSizeAndDate_data()
    {
        QTest::addColumn<QString>("choice");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("name") << u"Name A\u2013Z"_s << QStringList{u"folder"_s, u"a-small"_s, u"B-large"_s, u"c-mid"_s};
        QTest::newRow("name back") << u"Name Z\u2013A"_s
                                   << QStringList{u"folder"_s, u"c-mid"_s, u"B-large"_s, u"a-small"_s};
        QTest::newRow("largest") << u"Largest"_s << QStringList{u"folder"_s, u"B-large"_s, u"c-mid"_s, u"a-small"_s};
        QTest::newRow("smallest") << u"Smallest"_s << QStringList{u"folder"_s, u"a-small"_s, u"c-mid"_s, u"B-large"_s};
        QTest::newRow("newest") << u"Newest"_s << QStringList{u"folder"_s, u"a-small"_s, u"c-mid"_s, u"B-large"_s};
        QTest::newRow("oldest") << u"Oldest"_s << QStringList{u"folder"_s, u"B-large"_s, u"c-mid"_s, u"a-small"_s};
    }
    void sortsByNameSizeAndDate()
    {
        QFETCH(QString, choice);
        QFETCH(QStringList, expected);
        Views views;
        QVERIFY(makeFile(views.shared.filePath(u"a-small"_s), "1", 1700000000));
        QVERIFY(makeFile(views.shared.filePath(u"B-large"_s), "333", 1500000000));
        QVERIFY(makeFile(views.shared.filePath(u"c-mid"_s), "22", 1600000000));
        QVERIFY(QDir().mkpath(views.shared.filePath(u"folder"_s)));
        QVERIFY(views.start());
        QTRY_COMPARE(views.remote()->listing()->rowCount(), 4);
        FIND_REQUIRED(QComboBox, sort, views.remote(), u"sortBy"_s);
        sort->setCurrentIndex(sort->findText(choice));
        QCOMPARE(names(views.remote()->listing()), expected);
    }

    // The host's switch, pressed by mouse, key or a screen reader's action, gives and takes the right to
    // change the folder, and the viewer's change buttons follow it.
    void changesFollowTheHostsSwitch_data()
    {
        QTest::addColumn<Activation>("how");
        for (const Activation how : {Activation::Click, Activation::Keyboard, Activation::AccessibleAction})
            QTest::newRow(TestSupport::activationName(how)) << how;
    }
    void changesFollowTheHostsSwitch()
    {
        QFETCH(Activation, how);
        Views views;
        QVERIFY(views.start(false));
        FIND_REQUIRED(QAbstractButton, allow, views.host, u"allowChanges"_s);
        FIND_REQUIRED(QAbstractButton, newFolder, views.remote(), u"New folder"_s);
        QVERIFY(!allow->isChecked());
        QVERIFY(!newFolder->isEnabled());
        TestSupport::activate(allow, how);
        QVERIFY(allow->isChecked());
        QVERIFY(views.host->share()->allowsChanges());
        QTRY_VERIFY(newFolder->isEnabled());
        TestSupport::activate(allow, how);
        QTRY_VERIFY(!newFolder->isEnabled());
        QVERIFY(!views.host->share()->allowsChanges());
    }

    // Choose Folder… opens a folder dialog; the folder chosen is what the viewer sees from then on.
    void hostChoosesAnotherFolder()
    {
        Views views;
        QVERIFY(makeFile(views.shared.filePath(u"first.txt"_s), "1"));
        QTemporaryDir other;
        QVERIFY(makeFile(other.filePath(u"second.txt"_s), "2"));
        QVERIFY(views.start());
        QVERIFY(views.listed(views.remote(), u"first.txt"_s));
        FIND_REQUIRED(QPushButton, choose, views.host, u"chooseFolder"_s);
        QTest::mouseClick(choose, Qt::LeftButton);
        QFileDialog *dialog = nullptr;
        QTRY_VERIFY((dialog = views.screen.window()->findChild<QFileDialog *>(u"shareFolderDialog"_s)));
        QTRY_VERIFY(dialog->isVisible());
        dialog->setDirectory(other.path());
        dialog->selectFile(other.path());
        QMetaObject::invokeMethod(dialog, "accept");
        QTRY_COMPARE(views.host->share()->folder(), other.path());
        QVERIFY(views.listed(views.remote(), u"second.txt"_s));
        QCOMPARE(views.remote()->listing()->rowOf(u"first.txt"_s), -1);
    }

    // A name that is taken asks in the window; Keep Both keeps both, and "the same for the other files"
    // answers the next one without asking.
    void collisionAsksInTheWindow()
    {
        Views views;
        for (const QString &name : {u"a.txt"_s, u"b.txt"_s}) {
            QVERIFY(makeFile(views.shared.filePath(name), "old"));
            QVERIFY(makeFile(views.mine.filePath(name), "new"));
        }
        QVERIFY(views.start());
        QVERIFY(views.listed(views.local(), u"a.txt"_s));
        views.local()->list()->selectAll();
        FIND_REQUIRED(QPushButton, send, views.local(), u"copySelected"_s);
        QTest::mouseClick(send, Qt::LeftButton);
        QWidget *dialog = nullptr;
        QTRY_VERIFY((dialog = views.screen.window()->findChild<QWidget *>(u"collisionDialog"_s)));
        FIND_REQUIRED(QAbstractButton, forAll, dialog, u"forAll"_s);
        forAll->setChecked(true);
        QPushButton *keepBoth = nullptr;
        for (QPushButton *button : dialog->findChildren<QPushButton *>()) {
            if (button->text() == u"Keep Both"_s)
                keepBoth = button;
        }
        QVERIFY(keepBoth);
        QTest::mouseClick(keepBoth, Qt::LeftButton);
        QVERIFY(views.idle());
        for (const QString &name : {u"a"_s, u"b"_s}) {
            QCOMPARE(TestSupport::readFile(views.shared.filePath(name + u".txt"_s)), "old");
            QCOMPARE(TestSupport::readFile(views.shared.filePath(name + u" (2).txt"_s)), "new");
        }
        QCOMPARE(views.screen.window()->findChildren<QWidget *>(u"collisionDialog"_s).size(), 0);
    }

    // At the largest and the smallest size of the live view, nothing is cut off at the right and every
    // control is named as a person would say it.
    void everyControlFitsAndIsNamed_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::newRow("1280x800 window") << QSize(860, 520);
        QTest::newRow("narrowest window") << QSize(620, 368);
    }
    void everyControlFitsAndIsNamed()
    {
        QFETCH(QSize, size);
        Views views;
        QVERIFY(makeFile(views.shared.filePath(u"a file with a rather long name that must be cut.txt"_s), "x"));
        QVERIFY(views.start());
        for (QWidget *content : {static_cast<QWidget *>(views.viewer), static_cast<QWidget *>(views.host)}) {
            content->resize(size);
            TestSupport::settle();
            QCOMPARE(TestSupport::cutOffOnTheRight(content, content), QStringList());
            for (QAbstractButton *button : content->findChildren<QAbstractButton *>()) {
                if (button->isVisibleTo(content))
                    QVERIFY2(!TestSupport::accessibleName(button).trimmed().isEmpty(),
                             qPrintable(button->objectName()));
            }
            for (QLineEdit *field : content->findChildren<QLineEdit *>())
                QVERIFY(!TestSupport::accessibleName(field).isEmpty());
        }
        // The lists keep room for rows, and the transfer list for one at least.
        QVERIFY(views.remote()->list()->height() >= 2 * 30);
        QVERIFY(views.viewer->findChild<LiveTransferList *>()->parentWidget()->height() >=
                LiveTransferList::rowHeight());
    }
};

MARLOX_TEST_MAIN(TestFilesView)
#include "tst_files_view.moc"
