// The quorvel-server program itself: options, first account, migrate, create-user, SIGTERM.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>

#include "server/store/migrations.hpp"
#include "server/tests/harness.hpp"
#include "server/tests/serving.hpp"

namespace {

// Runs the built server binary as a child process and checks its command line: help text and exit
// codes for unknown input, creation of a first account with shutdown by SIGTERM, migrations, user
// creation and the waitlist commands. run() pipes optional input through the shell into the
// program and collects the combined output and the exit status in a Run. Serving keeps a serve
// process running until it is terminated. Each test that needs a database works in its own
// TempDir, so it starts from an empty directory.
struct Run {
  int status = -1;
  std::string out;
};

// Runs the program through the shell and collects standard output.
Run run(const std::string& args, const std::string& input = "") {
  // The input is wrapped in single quotes for printf, so it must not contain a single quote. 2>&1
  // merges stderr into the captured output.
  std::string cmd =
      std::string("printf '%s' '") + input + "' | " + QUORVEL_SERVER_BINARY + " " + args + " 2>&1";
  Run r;
  FILE* p = ::popen(cmd.c_str(), "r");
  char buf[4096];
  while (auto n = std::fread(buf, 1, sizeof buf, p)) r.out.append(buf, n);
  // pclose waits for the child and returns its wait status.
  int status = ::pclose(p);
  // A program ended by a signal reports -1, the same value Run starts with.
  r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return r;
}

using server::testing::Serving;

TEST(Command, HelpNamesEveryCommandAndOption) {
  auto r = run("--help");
  EXPECT_EQ(r.status, 0);
  for (auto word : {"serve",
                    "migrate",
                    "create-user",
                    "--listen",
                    "--database",
                    "--outbox",
                    "--tls-cert",
                    "--tls-key",
                    "--open-registration",
                    "--first-user",
                    "--app-version",
                    "--smtp-url",
                    "--password-cost",
                    "waitlist list",
                    "waitlist invite",
                    "--site-url",
                    "--trusted-proxy",
                    "--max-connections",
                    "--max-connections-per-address",
                    "--read-timeout",
                    "--idle-timeout"})
    EXPECT_NE(r.out.find(word), std::string::npos) << word;
  // An unknown option or command exits with 2. The tests below use 1 for failures at run time.
  EXPECT_EQ(run("serve --no-such-option 1").status, 2);
  EXPECT_EQ(run("frobnicate").status, 2);
}

TEST(Command, FirstStartCreatesAnAccountOnceAndSigtermStopsCleanly) {
  test::TempDir dir;
  auto db = (dir.path() / "q.db").string();
  // Port 0 lets the system pick a free port, which is then read back from the "listening on" line.
  auto args = "serve --listen 127.0.0.1:0 --database sqlite:" + db + " --outbox " +
              (dir.path() / "outbox").string() + " --first-user --password-cost minimum --quiet";
  std::string email, password;
  {
    Serving s(args);
    std::string seen;
    // until returns the text after the marker, here the address, and collects the output so far in
    // seen.
    auto address = s.until("listening on ", &seen);
    ASSERT_FALSE(address.empty()) << seen;
    auto pos = seen.find("password: ");
    ASSERT_NE(pos, std::string::npos) << seen;
    // Skips the 10 characters of "password: " and takes the rest of that line.
    password = seen.substr(pos + 10, seen.find('\n', pos) - pos - 10);
    pos = seen.find("email:");
    // Skips the 6 characters of "email:" and any spaces after them, then takes the rest of that
    // line.
    email = seen.substr(seen.find_first_not_of(' ', pos + 6),
                        seen.find('\n', pos) - seen.find_first_not_of(' ', pos + 6));

    // The credentials file is written next to the database, in the same directory.
    auto credentials = dir.path() / "first-user-credentials.txt";
    struct stat st {};
    ASSERT_EQ(::stat(credentials.c_str(), &st), 0);
    // Only the owner may read or write the file.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    std::ifstream in(credentials);
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_NE(text.str().find(password), std::string::npos);

    test::Client c("http://" + address);
    c.login(email, password);
    EXPECT_EQ(c.get("/api/auth/check").status, 200);
    // SIGTERM ends the server with exit status 0.
    EXPECT_EQ(s.terminate(), 0);
  }
  {
    // A second start finds the account and creates no other.
    Serving s(args);
    std::string seen;
    ASSERT_FALSE(s.until("listening on ", &seen).empty());
    // No "password:" line on the second start means no new account was made.
    EXPECT_EQ(seen.find("password:"), std::string::npos);
    EXPECT_EQ(s.terminate(), 0);
  }
}

TEST(Command, MigrateAndCreateUser) {
  test::TempDir dir;
  auto url = "sqlite:" + (dir.path() / "q.db").string();
  auto m = run("migrate --database " + url);
  EXPECT_EQ(m.status, 0) << m.out;
  // The first migrate applies every sqlite migration. The trailing space keeps, for example,
  // "applied 1" from matching "applied 12".
  auto all = "applied " + std::to_string(store::migrations_for("sqlite").size()) + " ";
  EXPECT_NE(m.out.find(all), std::string::npos) << m.out;
  // Running migrate again on an up-to-date database applies nothing.
  EXPECT_NE(run("migrate --database " + url).out.find("applied 0"), std::string::npos);

  auto created =
      run("create-user --database " + url + " --email ana@example.com --password-cost minimum",
          "s3cret pass\n");
  EXPECT_EQ(created.status, 0) << created.out;
  auto again =
      run("create-user --database " + url + " --email ANA@example.com --password-cost minimum",
          "other pass\n");
  // An address that differs only in letter case is refused with 1, so addresses are compared
  // without regard to case.
  EXPECT_EQ(again.status, 1) << again.out;
  // A too-short password is refused. This run leaves out --password-cost, and only a nonzero
  // status is required.
  EXPECT_NE(run("create-user --database " + url + " --email b@example.com", "short\n").status, 0);

  Serving s("serve --listen 127.0.0.1:0 --database " + url + " --outbox " +
            (dir.path() / "outbox").string() + " --quiet");
  auto address = s.until("listening on ");
  ASSERT_FALSE(address.empty());
  test::Client c("http://" + address);
  // Logging in to a server on the same database shows the stored password hash works.
  c.login("ana@example.com", "s3cret pass");
}

// The operator's waitlist commands against a database a server filled.
TEST(Command, WaitlistListAndInvite) {
  test::TempDir dir;
  auto url = "sqlite:" + (dir.path() / "q.db").string();
  auto outbox = (dir.path() / "outbox").string();
  std::int64_t id = 0;
  {
    // The database is migrated and filled directly, and it is closed at the end of the block
    // before any command runs.
    auto db = store::open_database(url);
    db->migrate();
    id = db->connection()
             .query_one(
                 "INSERT INTO alpha_interests (ip_address, email, first_name, message, "
                 "form_submitted_at, create_datetime, visitor_hash) VALUES ('192.0.2.7', "
                 "'ana@example.com', 'Ana', ?, '2025-01-05T15:07:00Z', "
                 "'2025-01-05T15:00:00Z', 'h') RETURNING id",
                 {std::string("line one\nline\ttwo")})
             ->integer(0);
    // A second entry with only an address and a time, and no email.
    db->connection().execute(
        "INSERT INTO alpha_interests (ip_address, create_datetime) VALUES ('::1', "
        "'2025-01-06T10:00:00Z')");
  }
  auto list = run("waitlist list --database " + url);
  EXPECT_EQ(list.status, 0) << list.out;
  EXPECT_NE(list.out.find("ID\tSTATUS"), std::string::npos) << list.out;
  // Rows are tab-separated, and missing fields print as "-". The newline and tab inside the
  // message each become one space.
  EXPECT_NE(list.out.find(std::to_string(id) +
                          "\tPending\t2025-01-05T15:00:00Z\t2025-01-05T15:07:00Z\t-\t"
                          "ana@example.com\tAna\t-\t-\tno\t192.0.2.7\t-\tline one line two\n"),
            std::string::npos)
      << list.out;
  // IPv6 addresses are listed as they were stored.
  EXPECT_NE(list.out.find("\t::1\t"), std::string::npos);

  // Inviting without --site-url is a usage error and exits with 2.
  EXPECT_EQ(run("waitlist invite " + std::to_string(id) + " --database " + url).status, 2);
  // An id that is not a number is also a usage error.
  EXPECT_EQ(run("waitlist invite x --database " + url + " --site-url http://h").status, 2);
  // An unknown id fails at run time with exit status 1.
  EXPECT_EQ(run("waitlist invite 999 --database " + url + " --site-url http://h --outbox " + outbox)
                .status,
            1);
  // The second entry never gave an address.
  EXPECT_EQ(run("waitlist invite " + std::to_string(id + 1) + " --database " + url +
                " --site-url http://h --outbox " + outbox)
                .status,
            1);
  // The site URL ends with a slash, and the link checked below has no double slash, so the slash
  // is not doubled.
  auto invited = run("waitlist invite " + std::to_string(id) + " --database " + url +
                     " --site-url https://quorvel.example.com/ --outbox " + outbox);
  EXPECT_EQ(invited.status, 0) << invited.out;
  EXPECT_NE(invited.out.find("mailed to ana@example.com"), std::string::npos) << invited.out;
  std::string mail;
  // Keeps the last file found; the outbox is expected to hold only this one mail.
  for (const auto& e : std::filesystem::directory_iterator(outbox)) {
    std::ifstream in(e.path());
    std::stringstream ss;
    ss << in.rdbuf();
    mail = ss.str();
  }
  EXPECT_NE(mail.find("To: <ana@example.com>"), std::string::npos) << mail;
  // The link is the site URL plus invite/, the entry id and a dash, followed by further text.
  EXPECT_NE(mail.find("https://quorvel.example.com/invite/" + std::to_string(id) + "-"),
            std::string::npos)
      << mail;
  // After a successful invite, the entry's status reads Invited.
  EXPECT_NE(run("waitlist list --database " + url).out.find(std::to_string(id) + "\tInvited\t"),
            std::string::npos);
}

}  // namespace
