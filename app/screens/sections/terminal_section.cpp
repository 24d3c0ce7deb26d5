/*
 * Builds the terminal page and feeds its console. The constructor makes the line model, then
 * stacks the header, the quick-command pills and the console panel whose view shows that model.
 * Text from a pill, the Enter key or the send button goes through _runCommand(), which asks
 * TerminalCommands for a change and applies it to the model; the session chooser appends its line
 * to the same model through _chooseSession(). The header's direction is worked out at construction
 * and again at each resize.
 */
#include "terminal_section.h"

#include "command_field.h"
#include "console_view.h"
#include "models/console_model.h"
#include "rules/terminal_commands.h"
#include "theme/app_theme.h"
#include "widgets/divider.h"
#include "widgets/drop_down.h"
#include "widgets/flow_layout.h"
#include "widgets/icon.h"
#include "widgets/icon_button.h"
#include "widgets/rounded_panel.h"
#include "widgets/text_label.h"

#include <QBoxLayout>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QTimer>

namespace {

// The page's margin on every side.
constexpr int margin = AppTheme::Gap::page;

} // namespace

// The first label is the selected session at the start, so the list of labels must not be empty.
// It is taken from sessionLabels() rather than from _sessionChoices because members are
// initialised in the order of their declaration, and _sessionChoices comes later.
TerminalSection::TerminalSection(QWidget *parent)
    : QWidget(parent)
    , _selectedSession(TerminalCommands::sessionLabels().constFirst())
    , _sessionChoices(TerminalCommands::sessionLabels())
{
    setObjectName(QStringLiteral("terminalSection"));
    // Must exist before _buildConsolePanel() hands it to the view. Setting a model on a view does
    // not pass ownership, so the section is its parent.
    _consoleLines = new ConsoleModel(this);
    _consoleLines->append(TerminalCommands::bannerLines());

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(margin, margin, margin, margin);
    column->setSpacing(0);
    column->addWidget(_buildHeader());
    column->addSpacing(AppTheme::Gap::block);
    column->addWidget(_buildQuickPills());
    column->addSpacing(AppTheme::Gap::block);
    column->addWidget(_buildConsolePanel(), 1);
    _updateHeaderLayout();
}

QWidget *TerminalSection::_buildHeader()
{
    auto *header = new QWidget(this);
    _headerLayout = new QBoxLayout(QBoxLayout::LeftToRight, header);
    _headerLayout->setContentsMargins(0, 0, 0, 0);
    _headerLayout->setSpacing(AppTheme::Gap::block);

    auto *titles = new QVBoxLayout;
    titles->setSpacing(AppTheme::Gap::tight);
    titles->addWidget(textLabel(QStringLiteral("Interactive SSH Terminal"),
                                AppTheme::uiFont(AppTheme::FontSize::sectionTitle, AppTheme::Weight::bold),
                                AppTheme::white, header));
    QLabel *subtitle =
        textLabel(QStringLiteral("Zero-latency cryptographic shell directly connected via Marlox Relay Tunnel"),
                  AppTheme::uiFont(AppTheme::FontSize::body), AppTheme::textSecondary, header);
    // Without wrapping, the label would ask for the width of its whole sentence and keep the page
    // from getting narrow.
    subtitle->setWordWrap(true);
    titles->addWidget(subtitle);
    _headerLayout->addLayout(titles, 1);

    // The chooser on its dark box, and the fixed badge beside it.
    _headerControls = new QWidget(header);
    auto *controls = new QHBoxLayout(_headerControls);
    controls->setContentsMargins(0, 0, 0, 0);
    controls->setSpacing(AppTheme::Gap::row);
    auto *chooserBox = new RoundedPanel(QColor::fromRgba(AppTheme::surface), QColor::fromRgba(AppTheme::border),
                                        AppTheme::Radius::field, _headerControls);
    auto *chooserRow = new QHBoxLayout(chooserBox);
    chooserRow->setContentsMargins(AppTheme::Padding::chooser);
    _sessionChooser = new DropDown(chooserBox);
    _sessionChooser->setObjectName(QStringLiteral("sessionChooser"));
    _sessionChooser->setAccessibleName(QStringLiteral("Session"));
    _sessionChooser->addItems(_sessionChoices);
    _sessionChooser->setCurrentText(_selectedSession);
    // A choice, the current entry included, is reported by activated; closing without one is not.
    connect(_sessionChooser, &QComboBox::activated, this, &TerminalSection::_chooseSession);
    chooserRow->addWidget(_sessionChooser);
    controls->addWidget(chooserBox);

    auto *badge =
        new RoundedPanel(AppTheme::withOpacity(AppTheme::live, 0.10), AppTheme::withOpacity(AppTheme::live, 0.30),
                         AppTheme::Radius::field, _headerControls);
    badge->setObjectName(QStringLiteral("sshBadge"));
    auto *badgeRow = new QHBoxLayout(badge);
    badgeRow->setContentsMargins(AppTheme::Padding::badge);
    badgeRow->setSpacing(AppTheme::Gap::small);
    badgeRow->addWidget(
        new IconView(QStringLiteral("lock"), QColor::fromRgba(AppTheme::live), AppTheme::IconSize::text, badge));
    badgeRow->addWidget(textLabel(QStringLiteral("SSH2 Connected"),
                                  AppTheme::uiFont(AppTheme::FontSize::caption, AppTheme::Weight::semiBold),
                                  AppTheme::live, badge));
    controls->addWidget(badge);
    _headerLayout->addWidget(_headerControls, 0, Qt::AlignTop);
    return header;
}

QWidget *TerminalSection::_buildQuickPills()
{
    auto *row = new QWidget(this);
    row->setObjectName(QStringLiteral("quickCommands"));
    auto *flow = new FlowLayout(row, AppTheme::Gap::related, AppTheme::Gap::related);
    for (const TerminalCommands::QuickCommand &quick : TerminalCommands::quickCommands) {
        // The closure keeps its own copy of the command, as it runs long after this loop has
        // ended.
        const QString command = quick.command;
        flow->addWidget(_buildQuickPill(
            quick.label, [this, command] { _runCommand(command); }, row));
    }
    return row;
}

QPushButton *TerminalSection::_buildQuickPill(const QString &label, const std::function<void()> &action,
                                              QWidget *parent)
{
    auto *pill = new QPushButton(label, parent);
    pill->setObjectName(QStringLiteral("pill:") + label);
    pill->setAccessibleName(label);
    AppTheme::setVariant(pill, AppTheme::Variant::outline);
    pill->setFont(AppTheme::monoFont(AppTheme::FontSize::caption));
    pill->setCursor(Qt::PointingHandCursor);
    // Inside a QDialog, push buttons are auto-default unless told otherwise, and Enter in the
    // command field could then click a pill.
    pill->setAutoDefault(false);
    connect(pill, &QPushButton::clicked, this, action);
    return pill;
}

QWidget *TerminalSection::_buildConsolePanel()
{
    auto *panel = new RoundedPanel(QColor::fromRgba(AppTheme::sessionBody), QColor::fromRgba(AppTheme::border),
                                   AppTheme::Radius::card, this);
    panel->setObjectName(QStringLiteral("consolePanel"));
    auto *column = new QVBoxLayout(panel);
    column->setContentsMargins(AppTheme::Padding::console);
    column->setSpacing(0);

    _console = new ConsoleView(panel);
    _console->setObjectName(QStringLiteral("console"));
    _console->setAccessibleName(QStringLiteral("Console"));
    _console->setModel(_consoleLines);
    column->addWidget(_console, 1);
    column->addWidget(new Divider(panel));

    auto *commandRow = new QHBoxLayout;
    commandRow->setContentsMargins(AppTheme::Padding::commandLine);
    commandRow->setSpacing(AppTheme::Gap::related);
    QLabel *prompt =
        textLabel(TerminalCommands::prompt(), AppTheme::monoFont(AppTheme::FontSize::body, AppTheme::Weight::bold),
                  AppTheme::live, panel);
    prompt->setObjectName(QStringLiteral("promptLabel"));
    commandRow->addWidget(prompt);

    _commandController = new CommandField(panel);
    _commandController->setObjectName(QStringLiteral("commandField"));
    _commandController->setAccessibleName(QStringLiteral("Command"));
    _commandController->setPlaceholderText(QStringLiteral("Type command and press Enter..."));
    prompt->setBuddy(_commandController);
    connect(_commandController, &CommandField::returnPressed, this,
            [this] { _runCommand(_commandController->text()); });
    commandRow->addWidget(_commandController, 1);

    auto *send = new IconButton(QStringLiteral("send"), QStringLiteral("Execute Command"), panel);
    send->setObjectName(QStringLiteral("sendCommand"));
    send->setGlyph(QStringLiteral("send"), QColor::fromRgba(AppTheme::accent));
    connect(send, &QToolButton::clicked, this, [this] { _runCommand(_commandController->text()); });
    commandRow->addWidget(send);
    column->addLayout(commandRow);
    return panel;
}

// Runs one command, typed or from a pill. When run() gives no change, the method stops at once:
// the field keeps its text and the console is neither changed nor scrolled. Otherwise the field is
// emptied even if the command came from a pill, so text half typed there is dropped.
void TerminalSection::_runCommand(const QString &text)
{
    const std::optional<TerminalCommands::ConsoleChange> change = TerminalCommands::run(text);
    if (!change)
        return;
    _consoleLines->apply(*change);
    _commandController->clear();
    // The section is the timer's context, so the call is dropped if the section is destroyed
    // first. Visibility is tested when the timer fires, not when it starts: leaving the page
    // within those 100 ms leaves the scroll position alone.
    QTimer::singleShot(scrollDelayMs, this, [this] {
        if (_console->isVisible())
            _console->scrollToBottom();
    });
}

// The drop-down was filled from _sessionChoices in the same order, so its index picks the same
// label here. value() gives an empty string for an index out of range. Picking the current session
// again appends its line once more.
void TerminalSection::_chooseSession(int index)
{
    _selectedSession = _sessionChoices.value(index);
    _consoleLines->append({TerminalCommands::switchLine(_selectedSession)});
}

void TerminalSection::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    _updateHeaderLayout();
}

// Side by side needs the page's width, less its two margins, to hold the title's room, the gap and
// the controls' preferred width. If the margins were 24, the gap 16 and the controls 300 wide,
// that would be 420 + 16 + 300 = 736 inside, so a page of 784: at 783 the controls move below. The
// test does not use the current direction, so the layout cannot flip back and forth at one width.
void TerminalSection::_updateHeaderLayout()
{
    // Title and chooser side by side while the title keeps a readable width, the chooser below it otherwise.
    constexpr int titleRoom = 420;
    const bool sideBySide =
        width() - 2 * margin >= titleRoom + _headerLayout->spacing() + _headerControls->sizeHint().width();
    _headerLayout->setDirection(sideBySide ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
    // In a row, top alignment keeps the controls at their own height; in a column, left alignment
    // keeps them at their own width instead of stretching them across the page.
    _headerLayout->setAlignment(_headerControls, sideBySide ? Qt::AlignTop : Qt::AlignLeft);
}
