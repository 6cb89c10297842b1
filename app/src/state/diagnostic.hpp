#pragma once
// Diagnostic lines on standard output: the session and client list report what they do there.

#include <string>

namespace app {

// One line, flushed, so that a host's log shows it in order with its own.
void diagnostic(const std::string& line);

}  // namespace app
