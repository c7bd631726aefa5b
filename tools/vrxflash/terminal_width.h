// How many columns the terminal stderr is drawn on has, so that a line
// redrawn in place never wraps (a wrapped line cannot be redrawn, and each
// redraw would add another).
#pragma once

namespace vrx::cli {

// The terminal's width: the console's window on Windows, TIOCGWINSZ on
// POSIX, then COLUMNS; 80 when none tells.
int StderrColumns();

}  // namespace vrx::cli
