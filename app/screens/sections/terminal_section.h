#pragma once

#include "app_export.h"

#include <QStringList>
#include <QWidget>

#include <functional>

class QBoxLayout;
class QComboBox;
class QPushButton;
class QWidget;
class CommandField;
class ConsoleModel;
class ConsoleView;

// The Terminal section: a simulated SSH console. A session chooser with a fixed "connected" badge, a row
// of quick-command pills, the console and a command line. No connection is opened: every command gets a
// fixed reply, and the chosen session changes only the line that announces it.
class MARLOX_APP_EXPORT TerminalSection : public QWidget {
    Q_OBJECT

public:
    explicit TerminalSection(QWidget *parent = nullptr);

    // After a command, the console jumps to its end this much later (when it is still on screen).
    static constexpr int scrollDelayMs = 100;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    QWidget *_buildHeader();
    QWidget *_buildQuickPills();
    QPushButton *_buildQuickPill(const QString &label, const std::function<void()> &action, QWidget *parent);
    QWidget *_buildConsolePanel();
    void _runCommand(const QString &text);
    void _chooseSession(int index);
    void _updateHeaderLayout();

    CommandField *_commandController = nullptr;
    ConsoleView *_console = nullptr; // scrolled by its own scroll bar: starts at the top
    QString _selectedSession;
    QStringList _sessionChoices;
    ConsoleModel *_consoleLines = nullptr;

    QComboBox *_sessionChooser = nullptr;
    QWidget *_headerControls = nullptr;
    QBoxLayout *_headerLayout = nullptr;
};
