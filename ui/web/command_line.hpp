#pragma once
// The `main` of a browser-host program: `--listen HOST:PORT` (127.0.0.1:8080 by default; port 0
// picks a free port), `--max-tabs N` (64), `--public-origin URL` (repeatable: where people reach
// the host besides its listen address and localhost; other Host names get 403), prints
// `--browser-idle-hours N` (12: how long a browser's shared state outlives its last tab, when
// the program keeps one), prints "listening on http://HOST:PORT/" once bound, serves until
// SIGINT/SIGTERM.

#include <string>

#include "ui/web/server.hpp"

namespace ui::web {

int serve_from_command_line(int argc, char** argv, MountFn mount, std::string title = "Quorvel",
                            BrowserStateFactory browser_state = {});

}  // namespace ui::web
