#pragma once

// What screen readers meet in the console: a list named like the view, whose items are its lines (each
// read as its text, selectable, focused when it is the current line). Items are made only for the lines
// a reader asks about, so a long console costs nothing until then.
namespace ConsoleAccessible {

// Makes every ConsoleView answer as such a list; installing twice changes nothing.
void install();

} // namespace ConsoleAccessible
