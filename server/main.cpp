// quorvel-server: the Quorvel service and its administration commands.

#include <sys/stat.h>

#include <charconv>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "server/app.hpp"
#include "server/auth/crypto.hpp"
#include "server/store/users.hpp"
#include "server/waitlist_command.hpp"

namespace {

// Help text printed by --help and, on stderr, when no command is given. QUORVEL_VERSION sits
// between two raw string literals, so it must expand to a string literal that the compiler joins
// with them.
constexpr const char* usage =
    R"(quorvel-server: the Quorvel service (HTTP + JSON API, sessions, storage, mail)

Usage:
  quorvel-server serve [options]
  quorvel-server migrate --database URL
  quorvel-server create-user --database URL --email EMAIL [--first-name N] [--last-name N]
                 (reads the password from the first line of standard input)
  quorvel-server waitlist list --database URL
  quorvel-server waitlist invite ID --database URL --site-url URL [mail options]
                 (mails the waitlist entry a sign-up link SITE-URL/invite/ID-TOKEN; mail
                 options as for serve: --outbox, --mail-from, --smtp-url, --smtp-user,
                 --smtp-password-file)
  quorvel-server --help | --version
  Every command also takes --config FILE: options one per line ("listen 127.0.0.1:8787",
  "secure-cookies"; "#" starts a comment); options on the command line win.

serve options:
  --listen HOST:PORT        address to listen on (default 127.0.0.1:8787; port 0 picks a
                            free port; the bound address is printed as "listening on HOST:PORT")
  --database URL            sqlite:PATH (default sqlite:quorvel.db)
  --outbox DIR              folder that receives one .eml file per outgoing message
                            (default ./outbox; not used when --smtp-url is given)
  --mail-from ADDRESS       sender of outgoing mail (default quorvel@localhost)
  --smtp-url URL            deliver mail by SMTP instead (smtp://host:587, smtps://host:465)
  --smtp-user NAME          SMTP user name
  --smtp-password-file F    file whose first line is the SMTP password
  --tls-cert FILE           PEM certificate chain; with --tls-key, serve HTTPS
  --tls-key FILE            PEM private key
  --secure-cookies          mark the session cookie Secure without TLS (behind a TLS proxy)
  --trusted-proxy ADDRESSES comma-separated IP addresses of proxies (quorvel-web, a reverse
                            proxy) whose X-Forwarded-For header names the real client; limits
                            and records then use that address (default: none, the header is
                            ignored)
  --open-registration       allow POST /api/user to create accounts (closed by default)
  --first-user              on an empty database, create a first account, print its
                            credentials once and save them to first-user-credentials.txt
                            (mode 0600) next to the database
  --first-user-email EMAIL  address of that first account (default dietitian@quorvel.local)
  --app-version VERSION     newest application version announced by GET /version
                            (default: the version built with this server, )" QUORVEL_VERSION R"()
  --threads N               I/O threads (default: one per core)
  --hash-workers N          threads for password hashing, i.e. hashes at once (default 2)
  --max-body BYTES          largest request body accepted (default 1048576)
  --max-connections N       connections open at once; more are closed at once (default 512)
  --max-connections-per-address N
                            connections open at once from one address (default 64; a
                            --trusted-proxy counts only towards --max-connections)
  --read-timeout SECONDS    a request must arrive whole within this time from its first
                            byte (default 15)
  --idle-timeout SECONDS    a keep-alive connection waits this long for the next request
                            (default 60)
  --session-idle-hours N    a session ends after this long unused (default 24)
  --session-max-days N      a session ends this long after sign-in at the latest (default 30)
  --password-cost COST      interactive (default) or minimum; minimum is for tests only
  --waitlist-visits-per-hour N
                            new waitlist entries one address may make per hour (default 30)
  --quiet                   no log line per request
)";

// Command line split into parts. The first non-option word is the command, later words are
// positional, options with a value go in the map and bare flags go in the list.
struct Args {
  std::string command;
  std::vector<std::string> positional;  // after the command (waitlist invite ID)
  // A repeated option keeps only its last value, because each occurrence assigns into the map.
  std::map<std::string, std::string> values;
  std::vector<std::string> flags;
  // Options read from a --config file: a command ignores the ones it does not take, so one file
  // serves `serve` and `migrate` alike.
  std::set<std::string> from_file;
  // Linear search, since flags is a plain vector. For example, "--quiet" given twice appears twice
  // in it.
  bool has(const std::string& f) const {
    return std::find(flags.begin(), flags.end(), f) != flags.end();
  }
  std::optional<std::string> get(const std::string& k) const {
    auto it = values.find(k);
    if (it == values.end()) return std::nullopt;
    return it->second;
  }
};

// Options that take no value. --version is not listed: parse accepts it separately, so a config
// file line "version" fails as needing a value.
const std::vector<std::string> flag_options = {"--open-registration", "--first-user",
                                               "--secure-cookies", "--quiet", "--help"};

// Usage errors exit with status 2, while failures during a command's work return 1. std::exit does
// not return, so callers such as password_cost need no value after it.
[[noreturn]] void fail(const std::string& message) {
  std::cerr << "quorvel-server: " << message << "\n(see quorvel-server --help)\n";
  std::exit(2);
}

// Example: "waitlist invite 7 --database sqlite:q.db" gives command "waitlist", positional
// {"invite", "7"} and values {"--database": "sqlite:q.db"}.
Args parse(int argc, char** argv) {
  Args a;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (!arg.starts_with("--")) {
      if (a.command.empty())
        a.command = arg;
      else
        a.positional.push_back(arg);
      continue;
    }
    if (auto eq = arg.find('='); eq != std::string::npos) {
      a.values[arg.substr(0, eq)] = arg.substr(eq + 1);
      continue;
    }
    if (std::find(flag_options.begin(), flag_options.end(), arg) != flag_options.end()) {
      a.flags.push_back(arg);
      continue;
    }
    if (arg == "--version") {
      a.flags.push_back(arg);
      continue;
    }
    // Any other option takes the next word as its value, even if that word starts with "--". A
    // value-taking option given last is an error.
    if (i + 1 >= argc) fail("option " + arg + " needs a value");
    a.values[arg] = argv[++i];
  }
  return a;
}

// Adds the options of a --config file ("name value" or "flag" per line, "#" comments) that the
// command line did not give.
void read_config(Args& a) {
  // Without --config this does nothing. The key is erased afterwards so check_known never sees
  // --config, which no command lists.
  auto path = a.get("--config");
  if (!path) return;
  a.values.erase("--config");
  std::ifstream in(*path);
  if (!in) fail("cannot read the options file " + *path);
  std::string line;
  // The line number starts at 1 and is used only in the error messages below.
  for (int number = 1; std::getline(in, line); ++number) {
    auto first = line.find_first_not_of(" \t\r");
    // Blank lines, lines of only spaces, tabs or '\r', and lines whose first visible character is
    // '#' are skipped. A '#' later in a line is kept as part of the value.
    if (first == std::string::npos || line[first] == '#') continue;
    auto last = line.find_last_not_of(" \t\r");
    line = line.substr(first, last - first + 1);
    auto blank = line.find_first_of(" \t");
    std::string name = "--" + line.substr(0, blank);
    if (name == "--config")
      fail(*path + ":" + std::to_string(number) + ": config files do not nest");
    // A word with no blank after it must be a known flag. A value option written alone, like
    // "database", is rejected with its file and line number.
    if (blank == std::string::npos) {
      if (std::find(flag_options.begin(), flag_options.end(), name) == flag_options.end()) {
        fail(*path + ":" + std::to_string(number) + ": " + name + " needs a value");
      }
      // A flag already given on the command line is not added a second time.
      if (!a.has(name)) a.flags.push_back(name);
    } else {
      // The value starts after the whole run of blanks. The line was trimmed, so something
      // non-blank always follows. "listen   :8787" gives ":8787".
      auto value = line.substr(line.find_first_not_of(" \t", blank));
      // Command-line values win: a name already in the map keeps its value.
      if (!a.values.contains(name)) a.values[name] = value;
    }
    // The name is recorded even when the command line supplied it. check_known then accepts that
    // name for any command.
    a.from_file.insert(name);
  }
}

// from_chars rejects an empty string, a sign, leading spaces and values beyond unsigned. The end
// check rejects trailing text such as "10s". Each of these exits through fail.
unsigned to_unsigned(const std::string& option, const std::string& text) {
  unsigned v = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  if (ec != std::errc{} || end != text.data() + text.size()) fail(option + " needs a number");
  return v;
}

// Every value and flag must be in the command's list or come from the config file. An unlisted
// option typed on the command line stops the command.
void check_known(const Args& a, const std::vector<std::string>& known) {
  auto unknown = [&](const std::string& k) {
    return std::find(known.begin(), known.end(), k) == known.end() && !a.from_file.contains(k);
  };
  for (const auto& [k, v] : a.values)
    if (unknown(k)) fail("unknown option " + k);
  for (const auto& f : a.flags)
    if (unknown(f)) fail("unknown option " + f);
}

// Only the two exact words are accepted. The default is interactive.
auth::PasswordCost password_cost(const Args& a) {
  auto cost = a.get("--password-cost").value_or("interactive");
  if (cost == "interactive") return auth::PasswordCost::interactive();
  if (cost == "minimum") return auth::PasswordCost::minimum();
  fail("--password-cost is interactive or minimum");
}

// Where the first account's credentials are kept: next to an SQLite database file.
std::filesystem::path credentials_path(const std::string& database_url) {
  std::string path = database_url;
  // "sqlite:" is seven characters. "sqlite:data/q.db" yields "data/first-user-credentials.txt",
  // and "sqlite:quorvel.db", with no parent, yields "./first-user-credentials.txt".
  if (path.starts_with("sqlite:")) path = path.substr(7);
  auto parent = std::filesystem::path(path).parent_path();
  return (parent.empty() ? std::filesystem::path(".") : parent) / "first-user-credentials.txt";
}

void create_first_user(server::App& app, const std::string& database_url,
                       const std::string& email) {
  auto& c = app.database().connection();
  // This first check skips the password hashing on a database that already has users.
  if (store::any_user(c)) return;
  auto password = auth::random_token(15);  // 20 characters
  records::UserForCreate u;
  u.email = email;
  u.pwd_clear = password;
  auto hash = auth::hash_password(password, app.services().settings.password_cost);
  {
    store::Transaction tx(c);
    // Checked again inside the transaction, so the insert happens only if the database still has
    // no user when the write runs.
    if (store::any_user(c)) return;
    store::insert_user(c, u, hash);
    tx.commit();
  }
  auto file = credentials_path(database_url);
  std::string text =
      "Quorvel first account (change the password after signing in)\nemail: " + email +
      "\npassword: " + password + "\n";
  {
    // With umask 077 the file is created without group or other permission bits. The old mask is
    // restored right after writing.
    auto old = umask(077);
    std::ofstream out(file, std::ios::trunc);
    out << text;
    umask(old);
  }
  // The mode is set to exactly 0600 afterwards too, because truncating an existing file keeps that
  // file's old mode.
  std::filesystem::permissions(
      file, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
  // The password is shown only here and in the file. Running again on the same database creates
  // nothing and prints nothing, since a user then exists.
  std::cout << "Created the first account.\n  email:    " << email << "\n  password: " << password
            << "\n(also saved in " << file.string() << ")\n";
  std::cout.flush();
}

// Returns nullopt without --smtp-url, so the caller falls back to the folder outbox. The password
// stays unset unless a password file is given.
std::optional<mail::SmtpSettings> smtp_settings(const Args& a, const std::string& from) {
  auto url = a.get("--smtp-url");
  if (!url) return std::nullopt;
  mail::SmtpSettings smtp{*url, from, a.get("--smtp-user"), std::nullopt};
  if (auto f = a.get("--smtp-password-file")) {
    std::ifstream in(*f);
    std::string line;
    // Only the first line is read. An empty file fails, but a file holding just a newline gives an
    // empty password.
    if (!in || !std::getline(in, line)) fail("cannot read " + *f);
    smtp.password = line;
  }
  return smtp;
}

int serve(const Args& a) {
  // All options serve takes. Any other option given on the command line stops with "unknown
  // option".
  check_known(a, {"--listen",
                  "--database",
                  "--outbox",
                  "--mail-from",
                  "--smtp-url",
                  "--smtp-user",
                  "--smtp-password-file",
                  "--tls-cert",
                  "--tls-key",
                  "--secure-cookies",
                  "--trusted-proxy",
                  "--open-registration",
                  "--first-user",
                  "--first-user-email",
                  "--app-version",
                  "--threads",
                  "--hash-workers",
                  "--max-body",
                  "--max-connections",
                  "--max-connections-per-address",
                  "--read-timeout",
                  "--idle-timeout",
                  "--session-idle-hours",
                  "--session-max-days",
                  "--password-cost",
                  "--waitlist-visits-per-hour",
                  "--quiet"});
  server::Options o;
  auto listen = a.get("--listen").value_or("127.0.0.1:8787");
  // The last colon separates the port, so IPv6 works. "[::1]:8787" gives host "[::1]", and the
  // brackets are then stripped to "::1".
  auto colon = listen.rfind(':');
  if (colon == std::string::npos) fail("--listen needs HOST:PORT");
  o.http.host = listen.substr(0, colon);
  if (o.http.host.starts_with('[') && o.http.host.ends_with(']'))
    o.http.host = o.http.host.substr(1, o.http.host.size() - 2);
  auto port = to_unsigned("--listen", listen.substr(colon + 1));
  // Port 0 passes and asks for a free port. Values from 65536 up are rejected here, before the
  // narrowing cast.
  if (port > 65535) fail("--listen port is above 65535");
  o.http.port = std::uint16_t(port);
  // --threads is stored as given, including 0. The counts and timeouts below are raised to at
  // least 1 by std::max.
  if (auto v = a.get("--threads")) o.http.io_threads = to_unsigned("--threads", *v);
  if (auto v = a.get("--hash-workers"))
    o.http.worker_threads = std::max(1u, to_unsigned("--hash-workers", *v));
  if (auto v = a.get("--max-body")) o.http.body_limit = to_unsigned("--max-body", *v);
  if (auto v = a.get("--max-connections"))
    o.http.max_connections = std::max(1u, to_unsigned("--max-connections", *v));
  if (auto v = a.get("--max-connections-per-address"))
    o.http.max_connections_per_address =
        std::max(1u, to_unsigned("--max-connections-per-address", *v));
  if (auto v = a.get("--read-timeout"))
    o.http.read_timeout = std::chrono::seconds(std::max(1u, to_unsigned("--read-timeout", *v)));
  if (auto v = a.get("--idle-timeout"))
    o.http.idle_timeout = std::chrono::seconds(std::max(1u, to_unsigned("--idle-timeout", *v)));
  if (auto v = a.get("--trusted-proxy")) {
    std::string_view rest = *v;
    while (!rest.empty()) {
      auto comma = rest.find(',');
      auto entry = rest.substr(0, comma);
      while (!entry.empty() && entry.front() == ' ') entry.remove_prefix(1);
      while (!entry.empty() && entry.back() == ' ') entry.remove_suffix(1);
      if (!entry.empty()) o.http.trusted_proxies.emplace_back(entry);
      // A missing comma means the last entry was taken, so rest becomes empty and the loop ends.
      rest = comma == std::string_view::npos ? std::string_view{} : rest.substr(comma + 1);
    }
  }
  o.http.tls_cert_file = a.get("--tls-cert");
  o.http.tls_key_file = a.get("--tls-key");
  o.http.log_requests = !a.has("--quiet");
  o.database_url = a.get("--database").value_or("sqlite:quorvel.db");
  o.outbox_dir = a.get("--outbox").value_or("outbox");
  o.mail_from = a.get("--mail-from").value_or("quorvel@localhost");
  // The SMTP sender is the same --mail-from address the outbox uses.
  o.smtp = smtp_settings(a, o.mail_from);
  o.settings.open_registration = a.has("--open-registration");
  o.settings.secure_cookies = a.has("--secure-cookies");
  o.settings.password_cost = password_cost(a);
  o.settings.app_version = a.get("--app-version").value_or(QUORVEL_VERSION);
  if (auto v = a.get("--session-idle-hours"))
    o.settings.session_idle = std::chrono::hours(to_unsigned("--session-idle-hours", *v));
  if (auto v = a.get("--waitlist-visits-per-hour"))
    o.settings.max_visits_per_address = int(to_unsigned("--waitlist-visits-per-hour", *v));
  if (auto v = a.get("--session-max-days"))
    o.settings.session_absolute = std::chrono::hours(24 * to_unsigned("--session-max-days", *v));

  // Errors thrown while opening storage, creating the first user or starting are printed and turn
  // into status 1.
  try {
    server::App app(o);
    // The first account is created before listening starts. Its credentials are therefore printed
    // before the "listening on" line.
    if (a.has("--first-user"))
      create_first_user(app, o.database_url,
                        a.get("--first-user-email").value_or("dietitian@quorvel.local"));
    app.handle_signals();
    auto address = app.start();
    // std::endl flushes, so a process reading stdout sees the bound address at once. This matters
    // with port 0.
    std::cout << "listening on " << address << std::endl;
    app.wait_for_signal();
    std::cerr << "stopped\n";
  } catch (const std::exception& e) {
    std::cerr << "quorvel-server: " << e.what() << "\n";
    return 1;
  }
  return 0;
}

// Prints how many migrations were applied and which database they went to.
int migrate(const Args& a) {
  check_known(a, {"--database"});
  auto url = a.get("--database");
  if (!url) fail("migrate needs --database URL");
  try {
    auto db = store::open_database(*url);
    int n = db->migrate();
    std::cout << "applied " << n << " migration(s) to " << db->description() << "\n";
  } catch (const std::exception& e) {
    std::cerr << "quorvel-server: " << e.what() << "\n";
    return 1;
  }
  return 0;
}

int create_user(const Args& a) {
  check_known(a, {"--database", "--email", "--first-name", "--last-name", "--password-cost"});
  auto url = a.get("--database");
  auto email = a.get("--email");
  if (!url || !email) fail("create-user needs --database URL and --email EMAIL");
  std::string password;
  // Only the first line of standard input is read. A trailing '\r' from CRLF input is removed
  // before the length check.
  if (!std::getline(std::cin, password)) fail("create-user reads the password from standard input");
  if (!password.empty() && password.back() == '\r') password.pop_back();
  // The length counts bytes of the string, not characters.
  if (password.size() < 6 || password.size() > 128) fail("the password needs 6 to 128 characters");
  try {
    auth::init_crypto();
    auto db = store::open_database(*url);
    // Migrating first lets create-user work on a new, empty database.
    db->migrate();
    auto& c = db->connection();
    records::UserForCreate u;
    u.email = *email;
    u.pwd_clear = password;
    u.first_name = a.get("--first-name");
    u.last_name = a.get("--last-name");
    // The hash is computed before the transaction begins, so the slow hashing does not happen
    // while the write is open.
    auto hash = auth::hash_password(password, password_cost(a));
    store::Transaction tx(c);
    // The email is checked inside the transaction, and an existing account ends the command with
    // status 1.
    if (store::find_user_by_email(c, *email)) {
      std::cerr << "quorvel-server: an account with " << *email << " exists\n";
      return 1;
    }
    auto id = store::insert_user(c, u, hash);
    tx.commit();
    std::cout << "created user " << id << " <" << *email << ">\n";
  } catch (const std::exception& e) {
    std::cerr << "quorvel-server: " << e.what() << "\n";
    return 1;
  }
  return 0;
}

int waitlist(const Args& a) {
  // The subcommand and --database are required before either subcommand runs.
  if (a.positional.empty()) fail("waitlist needs list or invite ID");
  auto url = a.get("--database");
  if (!url) fail("waitlist needs --database URL");
  const auto& what = a.positional[0];
  try {
    if (what == "list") {
      // Each subcommand checks its own option list. list accepts only --database.
      check_known(a, {"--database"});
      if (a.positional.size() != 1) fail("waitlist list takes no argument");
      return server::waitlist_list(*url, std::cout);
    }
    if (what == "invite") {
      check_known(a, {"--database", "--site-url", "--outbox", "--mail-from", "--smtp-url",
                      "--smtp-user", "--smtp-password-file"});
      if (a.positional.size() != 2) fail("waitlist invite needs the entry's ID");
      std::int64_t id = 0;
      const auto& text = a.positional[1];
      // The ID must be a whole positive integer that fits int64_t. "0", "-3" and "7x" are all
      // rejected.
      auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), id);
      if (ec != std::errc{} || end != text.data() + text.size() || id <= 0)
        fail("waitlist invite needs a numeric ID");
      auto site = a.get("--site-url");
      if (!site) fail("waitlist invite needs --site-url URL (where quorvel-web is reached)");
      server::InviteMail mail;
      mail.outbox_dir = a.get("--outbox").value_or("outbox");
      mail.from = a.get("--mail-from").value_or("quorvel@localhost");
      mail.smtp = smtp_settings(a, mail.from);
      // The mail options mirror serve's defaults: ./outbox and quorvel@localhost.
      return server::waitlist_invite(*url, id, *site, mail, std::cout, std::cerr);
    }
  } catch (const std::exception& e) {
    std::cerr << "quorvel-server: " << e.what() << "\n";
    return 1;
  }
  // Reached only when the word is neither list nor invite. fail exits directly and is not caught
  // by the handler above.
  fail("unknown waitlist command " + what);
}

}  // namespace

int main(int argc, char** argv) {
  // The config file is merged before anything else, so a "help" line in it also prints the usage.
  auto args = parse(argc, argv);
  read_config(args);
  if (args.has("--help") || args.command == "help") {
    std::cout << usage;
    return 0;
  }
  // --version counts only without a command. "serve --version" goes on to serve, where check_known
  // rejects it as unknown.
  if (args.has("--version") && args.command.empty()) {
    std::cout << "quorvel-server " << QUORVEL_VERSION << "\n";
    return 0;
  }
  // Only waitlist takes positional words. "serve extra" is an error.
  if (args.command != "waitlist" && !args.positional.empty())
    fail("unexpected argument " + args.positional.front());
  if (args.command == "serve") return serve(args);
  if (args.command == "migrate") return migrate(args);
  if (args.command == "create-user") return create_user(args);
  if (args.command == "waitlist") return waitlist(args);
  // Running with no command prints the usage on stderr and exits with 2.
  if (args.command.empty()) {
    std::cerr << usage;
    return 2;
  }
  fail("unknown command " + args.command);
}
