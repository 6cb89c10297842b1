/*
 * Turns a program's command line into ServerOptions, binds the server and runs it until it stops.
 * Options are read left to right. Each option that takes a value accepts it as the next argument
 * or after `=`. A repeated option replaces the earlier value, except --public-origin, which adds
 * to a list. The exit status is 0 after --help or a normal stop, 2 for any argument error, and 1
 * when binding fails.
 */
#include "ui/web/command_line.hpp"

#include <charconv>
#include <cstdio>
#include <string_view>

namespace ui::web {
namespace {

// Writes the help text to `out`: stdout for --help, stderr after an unexpected argument.
void usage(const char* program, std::FILE* out) {
  std::fprintf(out,
               "usage: %s [--listen HOST:PORT] [--max-tabs N] [--public-origin URL]... "
               "[--browser-idle-hours N]\n"
               "Serves the application to a browser; every tab runs its own instance.\n"
               "  --listen HOST:PORT  address to listen on (default 127.0.0.1:8080; port 0 picks "
               "a free port)\n"
               "  --max-tabs N        tabs (instances) open at once at most (default 64); more "
               "are refused\n"
               "  --public-origin URL an origin people reach this host at besides its listen "
               "address\n"
               "                      and localhost, e.g. https://quorvel.example.org (may be "
               "repeated)\n"
               "  --browser-idle-hours N  a browser's shared session is dropped after N hours "
               "with no\n"
               "                      tab open (default 12)\n",
               program);
}

}  // namespace

int serve_from_command_line(int argc, char** argv, MountFn mount, std::string title,
                            BrowserStateFactory browser_state) {
  ServerOptions options;
  options.title = std::move(title);
  options.mount = std::move(mount);
  options.browser_state = std::move(browser_state);
  // Only the --listen branches fill `value`; every other option either returns or continues, so
  // only --listen reaches the parse after the chain.
  for (int i = 1; i < argc; ++i) {
    std::string_view arg = argv[i];
    std::string_view value;
    if (arg == "--help" || arg == "-h") {
      usage(argv[0], stdout);
      return 0;
    } else if (arg == "--max-tabs" || arg.starts_with("--max-tabs=")) {
      // A bare --max-tabs takes the next argument; when none is left the count is empty, which
      // from_chars rejects, so a trailing --max-tabs is reported as ''. 11 is the length of
      // "--max-tabs=".
      std::string_view count =
          arg == "--max-tabs" ? (i + 1 < argc ? argv[++i] : "") : arg.substr(11);
      unsigned long n = 0;
      auto [end, ec] = std::from_chars(count.data(), count.data() + count.size(), n);
      // The whole text must be digits: for "8x", from_chars stops after the 8, `end` falls short
      // of the text's end, and the value is refused.
      if (ec != std::errc{} || end != count.data() + count.size() || n == 0) {
        std::fprintf(stderr, "%s: --max-tabs: expected a whole number above 0, got '%.*s'\n",
                     argv[0], static_cast<int>(count.size()), count.data());
        return 2;
      }
      options.max_tabs = n;
      continue;
    } else if (arg == "--browser-idle-hours" || arg.starts_with("--browser-idle-hours=")) {
      // 21 is the length of "--browser-idle-hours=".
      std::string_view count =
          arg == "--browser-idle-hours" ? (i + 1 < argc ? argv[++i] : "") : arg.substr(21);
      unsigned long n = 0;
      auto [end, ec] = std::from_chars(count.data(), count.data() + count.size(), n);
      // 24 * 365 = 8760, the upper bound the message names.
      if (ec != std::errc{} || end != count.data() + count.size() || n == 0 || n > 24 * 365) {
        std::fprintf(stderr,
                     "%s: --browser-idle-hours: expected a whole number from 1 to 8760, got "
                     "'%.*s'\n",
                     argv[0], static_cast<int>(count.size()), count.data());
        return 2;
      }
      options.browser_idle = std::chrono::hours(n);
      continue;
    } else if (arg == "--public-origin" || arg.starts_with("--public-origin=")) {
      std::string_view origin =
          arg == "--public-origin" ? (i + 1 < argc ? argv[++i] : "") : arg.substr(16);
      auto scheme_end = origin.find("://");
      bool web = origin.starts_with("http://") || origin.starts_with("https://");
      auto rest =
          scheme_end == std::string_view::npos ? std::string_view() : origin.substr(scheme_end + 3);
      if (!rest.empty() && rest.back() == '/') rest.remove_suffix(1);
      if (!web || rest.empty() || rest.find_first_of("/?#@ ") != std::string_view::npos) {
        std::fprintf(stderr,
                     "%s: --public-origin: expected an origin such as https://quorvel.example.org, "
                     "got '%.*s'\n",
                     argv[0], static_cast<int>(origin.size()), origin.data());
        return 2;
      }
      // The origin is stored as written, trailing slash included.
      options.public_origins.emplace_back(origin);
      continue;
    } else if (arg == "--listen" && i + 1 < argc) {
      value = argv[++i];
    } else if (arg.starts_with("--listen=")) {
      value = arg.substr(9);
    } else {
      std::fprintf(stderr, "%s: unexpected argument '%s'\n", argv[0], argv[i]);
      usage(argv[0], stderr);
      return 2;
    }
    auto endpoint = parse_listen(value);
    if (!endpoint) {
      std::fprintf(stderr, "%s: --listen: %s\n", argv[0], endpoint.error().c_str());
      return 2;
    }
    options.listen = *endpoint;
  }

  auto server = Server::bind(std::move(options));
  if (!server) {
    std::fprintf(stderr, "%s: %s\n", argv[0], server.error().c_str());
    return 1;
  }
  // Tests and scripts read the bound port from this line, so it goes out at once.
  std::printf("listening on %s\n", (*server)->url().c_str());
  // Flushed because stdout may be buffered when it is a pipe, and run() blocks until the server
  // stops.
  std::fflush(stdout);
  (*server)->run();
  return 0;
}

}  // namespace ui::web
