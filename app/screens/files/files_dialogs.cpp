/*
 * Builds three modal dialogs and reports each answer through a callback instead of a return value,
 * so the caller goes on at once and must keep what its callback uses valid until the answer comes.
 * The dialogs follow the same path: a panel is filled, its buttons are connected, openQuestion()
 * puts it on an overlay, and focus is set last. The name and yes-or-no questions drop their
 * callback when cancelled, while the collision question calls it exactly once however it ends.
 */
#include "files_dialogs.h"

#include "theme/app_theme.h"
#include "widgets/dialog_panel.h"
#include "widgets/modal_overlay.h"
#include "widgets/text_label.h"
#include "widgets/toggle_switch.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <memory>

namespace {

constexpr QSize dialogSize(440, 420);

// Buttons stand in the order of the calls, so the callers add Cancel or Skip first and the main
// action last.
QPushButton *button(DialogPanel *panel, const QString &text, const char *variant)
{
    auto *button = new QPushButton(text, panel);
    AppTheme::setVariant(button, variant);
    panel->buttons()->addWidget(button);
    return button;
}

ModalOverlay *openQuestion(QWidget *context, DialogPanel *panel)
{
    // A question is answered by its buttons: a click beside it does not answer it.
    return ModalOverlay::open(context, panel,
                              {.dismissOnOutsideClick = false, .barrier = AppTheme::withOpacity(AppTheme::black, 0.6)});
}

} // namespace

namespace FilesDialogs {

void askName(QWidget *context, const QString &title, const QString &subtitle, const QString &initial,
             const QString &confirm, std::function<void(const QString &)> done)
{
    auto *panel = new DialogPanel(
        {.icon = QStringLiteral("drive_file_rename_outline"), .title = title, .subtitle = subtitle}, dialogSize);
    auto *field = new QLineEdit(initial, panel);
    field->setObjectName(QStringLiteral("nameField"));
    field->setAccessibleName(QStringLiteral("Name"));
    field->selectAll();
    panel->body()->addWidget(field);
    QPushButton *cancel = button(panel, QStringLiteral("Cancel"), AppTheme::Variant::secondary);
    QPushButton *ok = button(panel, confirm, AppTheme::Variant::primary);
    // The confirm button follows the trimmed text, so a name of spaces alone counts as empty. The
    // direct call below sets the state for the initial text, for which no textChanged arrives
    // here.
    const auto update = [ok, field] { ok->setEnabled(!field->text().trimmed().isEmpty()); };
    QObject::connect(field, &QLineEdit::textChanged, ok, update);
    update();
    QObject::connect(cancel, &QPushButton::clicked, panel, [panel] { panel->dismiss(); });
    // Return in the field gets here without passing the confirm button, so the check for an empty
    // name is needed again. The name is copied before the panel is dismissed, and done gets it
    // trimmed: " docs " arrives as "docs".
    const auto accept = [panel, field, done] {
        const QString name = field->text().trimmed();
        if (name.isEmpty())
            return;
        panel->dismiss();
        done(name);
    };
    QObject::connect(ok, &QPushButton::clicked, panel, accept);
    QObject::connect(field, &QLineEdit::returnPressed, panel, accept);
    openQuestion(context, panel);
    field->setFocus();
}

void confirm(QWidget *context, const QString &title, const QString &subtitle, const QString &confirm,
             std::function<void()> done)
{
    auto *panel =
        new DialogPanel({.icon = QStringLiteral("delete_outline"), .title = title, .subtitle = subtitle}, dialogSize);
    QPushButton *cancel = button(panel, QStringLiteral("Cancel"), AppTheme::Variant::secondary);
    QPushButton *ok = button(panel, confirm, AppTheme::Variant::danger);
    QObject::connect(cancel, &QPushButton::clicked, panel, [panel] { panel->dismiss(); });
    // Only this button runs done; after Cancel the caller hears nothing.
    QObject::connect(ok, &QPushButton::clicked, panel, [panel, done] {
        panel->dismiss();
        done();
    });
    openQuestion(context, panel);
    // Cancel has the focus at the start, so a stray press of Space dismisses the question instead
    // of running the action.
    cancel->setFocus();
}

void askCollision(QWidget *context, const QString &name, const QString &where,
                  std::function<void(std::optional<FileWire::Collision>, bool)> done)
{
    auto *panel = new DialogPanel({.icon = QStringLiteral("file_copy"),
                                   .title = QStringLiteral("\u201C%1\u201D already exists").arg(name),
                                   .subtitle = where},
                                  dialogSize);
    panel->setObjectName(QStringLiteral("collisionDialog"));
    QLabel *text = textLabel(QStringLiteral("Keep both files (the new one gets a number), replace the one that is "
                                            "there, or skip this file."),
                             AppTheme::uiFont(AppTheme::FontSize::body), AppTheme::textSecondary, panel);
    text->setWordWrap(true);
    panel->body()->addWidget(text);
    panel->body()->addSpacing(AppTheme::Gap::group);
    auto *forAllRow = new ToggleSwitchRow(QStringLiteral("Do the same for the other files"),
                                          QStringLiteral("Those that wait now and those still to come"), panel);
    ToggleSwitch *forAll = forAllRow->toggle();
    forAll->setObjectName(QStringLiteral("forAll"));
    forAll->setAccessibleName(QStringLiteral("Do the same for the other files"));
    panel->body()->addWidget(forAllRow);
    QPushButton *skip = button(panel, QStringLiteral("Skip"), AppTheme::Variant::secondary);
    QPushButton *replace = button(panel, QStringLiteral("Replace"), AppTheme::Variant::secondary);
    QPushButton *keepBoth = button(panel, QStringLiteral("Keep Both"), AppTheme::Variant::primary);
    // Answered once: by a button, or as a skip when the dialog closes otherwise.
    auto answered = std::make_shared<bool>(false);
    // All three buttons end here. The flag is set before dismiss(), because the closed handler
    // below reads it and would otherwise report a skip on top of the real answer. The switch is
    // read while the panel is still open, since dismissing may take it away.
    const auto answer = [panel, forAll, done, answered](std::optional<FileWire::Collision> rule) {
        if (*answered)
            return;
        *answered = true;
        const bool all = forAll->isChecked();
        panel->dismiss();
        done(rule, all);
    };
    QObject::connect(skip, &QPushButton::clicked, panel, [answer] { answer(std::nullopt); });
    QObject::connect(replace, &QPushButton::clicked, panel, [answer] { answer(FileWire::Collision::Replace); });
    QObject::connect(keepBoth, &QPushButton::clicked, panel, [answer] { answer(FileWire::Collision::KeepBoth); });
    ModalOverlay *overlay = openQuestion(context, panel);
    // A close without a button skips this one file, with false for the others whatever the switch
    // says. The caller relies on getting an answer each time: FilesViewerContent::_askNext() asks
    // nothing more until then.
    QObject::connect(overlay, &ModalOverlay::closed, overlay, [done, answered] {
        if (!*answered) {
            *answered = true;
            done(std::nullopt, false);
        }
    });
    keepBoth->setFocus();
}

} // namespace FilesDialogs
