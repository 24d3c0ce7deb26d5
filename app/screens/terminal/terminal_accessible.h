#pragma once

// What screen readers meet in a TerminalView: a terminal named like the view, described by its size in
// cells, whose text is the screen (a line per row) with each run's colours and weight as text attributes,
// and whose caret is the terminal's cursor.
namespace TerminalAccessible {

// Makes every TerminalView answer as such; installing twice changes nothing.
void install();

} // namespace TerminalAccessible
