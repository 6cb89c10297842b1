#pragma once
// Diagnostic lines on standard output: the session and client list report what they do there.
// The lines name clients, who are patients: the desktop program prints them to its own output,
// the browser host (one log for every user) only when started with --diagnostics.

#include <string>

namespace app {

// One line, flushed, so that a host's log shows it in order with its own. Nothing while
// diagnostics are off.
void diagnostic(const std::string& line);

// On by default; for the whole process (every instance of a browser host).
void set_diagnostics(bool on);

}  // namespace app
