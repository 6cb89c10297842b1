// Mail delivery by SMTP to a real mail server on loopback: delivered, refused, or down.
// Nothing is lost: a message stays queued and is retried, each wait longer than the last.

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <thread>

#include "server/tests/harness.hpp"

namespace {

using namespace std::chrono_literals;

int free_port() {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
  socklen_t len = sizeof a;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
  ::close(fd);
  return ntohs(a.sin_port);
}

// python3-aiosmtpd listening on a port, accepting into a folder or refusing everything.
class SmtpSink {
 public:
  SmtpSink(int port, const std::string& mode, const std::string& folder = "") {
    int fds[2];
    EXPECT_EQ(::pipe(fds), 0);
    auto p = std::to_string(port);  // before fork: the server's threads may hold the heap lock
    pid_ = ::fork();
    if (pid_ == 0) {
      ::dup2(fds[1], 1);
      ::close(fds[0]);
      // Debian's interpreter, which has python3-aiosmtpd (a python3 earlier on PATH may not).
      ::execl("/usr/bin/python3", "python3", QUORVEL_SMTP_SINK, p.c_str(), mode.c_str(),
              folder.c_str(), nullptr);
      ::_exit(127);
    }
    ::close(fds[1]);
    FILE* out = ::fdopen(fds[0], "r");
    char line[256] = {};
    bool ready = std::fgets(line, sizeof line, out) && std::string(line) == "ready\n";
    std::fclose(out);
    EXPECT_TRUE(ready) << "the SMTP test server did not start (python3-aiosmtpd installed?)";
  }
  ~SmtpSink() { stop(); }
  void stop() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }

 private:
  pid_t pid_ = -1;
};

std::vector<std::string> received(const std::filesystem::path& folder, std::size_t expected) {
  auto deadline = std::chrono::steady_clock::now() + 10s;
  for (;;) {
    std::vector<std::string> out;
    for (const auto& e : std::filesystem::directory_iterator(folder)) {
      if (e.path().extension() != ".eml") continue;
      std::ifstream in(e.path());
      std::stringstream ss;
      ss << in.rdbuf();
      out.push_back(ss.str());
    }
    if (out.size() >= expected || std::chrono::steady_clock::now() > deadline) return out;
    std::this_thread::sleep_for(20ms);
  }
}

struct MailRow {
  std::int64_t attempts = 0;
  bool sent = false;
  bool body_kept = false;
  std::string last_error;
};

MailRow mail_row(test::Server& s) {
  auto r = s.db().query_one(
      "SELECT attempts, sent_at IS NOT NULL, length(body) > 0, COALESCE(last_error, '') FROM "
      "outgoing_mail ORDER BY id DESC LIMIT 1");
  if (!r) return {};
  return {r->integer(0), r->integer(1) != 0, r->integer(2) != 0, r->text(3)};
}

MailRow wait_for(test::Server& s, const std::function<bool(const MailRow&)>& done) {
  auto deadline = std::chrono::steady_clock::now() + 10s;
  auto row = mail_row(s);
  while (!done(row) && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(20ms);
    row = mail_row(s);
  }
  return row;
}

test::ServerOptions smtp_options(int port) {
  test::ServerOptions o;
  o.smtp = mail::SmtpSettings{"smtp://127.0.0.1:" + std::to_string(port), "quorvel@example.com",
                              std::nullopt, std::nullopt};
  o.mail_retry = {200ms, 800ms};
  return o;
}

void request_reset(test::Server& s) {
  s.add_user("ana@example.com", "correct horse");
  auto r = s.client().post("/api/auth/password-reset-request", "{\"email\":\"ana@example.com\"}");
  ASSERT_EQ(r.status, 200) << r.body;  // answered at once, whatever the mail server does
}

TEST(Smtp, DeliversToARealMailServer) {
  test::TempDir inbox;
  auto port = free_port();
  SmtpSink sink(port, "accept", inbox.path().string());
  test::Server s(smtp_options(port));
  request_reset(s);
  auto mails = received(inbox.path(), 1);
  ASSERT_EQ(mails.size(), 1u);
  EXPECT_NE(mails[0].find("X-Rcpt: ana@example.com"), std::string::npos) << mails[0];
  EXPECT_NE(mails[0].find("From: Quorvel <quorvel@example.com>"), std::string::npos);
  EXPECT_NE(mails[0].find("Subject: Your Quorvel password reset code"), std::string::npos);
  EXPECT_NE(mails[0].find("Reset code ID: "), std::string::npos);
  auto row = wait_for(s, [](const MailRow& r) { return r.sent; });
  EXPECT_TRUE(row.sent);
  EXPECT_EQ(row.attempts, 1);
  EXPECT_FALSE(row.body_kept);  // the code is not kept once delivered
}

// A server that refuses, and one that is not there at all: the message waits in the queue,
// each failure is logged with the wait before the next attempt (doubling), and it goes out
// once a working server answers.
TEST(Smtp, RefusedOrUnreachableMailIsKeptAndRetriedWithBackOff) {
  for (bool refusing : {true, false}) {
    SCOPED_TRACE(refusing ? "refusing server" : "server down");
    test::TempDir inbox;
    auto port = free_port();
    std::optional<SmtpSink> refuser;
    if (refusing) refuser.emplace(port, "refuse");
    testing::internal::CaptureStderr();
    std::string log;
    {
      test::Server s(smtp_options(port));
      request_reset(s);
      auto row = wait_for(s, [](const MailRow& r) { return r.attempts >= 3; });
      EXPECT_GE(row.attempts, 3);
      EXPECT_FALSE(row.sent);
      EXPECT_TRUE(row.body_kept);
      EXPECT_FALSE(row.last_error.empty());

      refuser.reset();
      SmtpSink sink(port, "accept", inbox.path().string());
      EXPECT_EQ(received(inbox.path(), 1).size(), 1u);
      row = wait_for(s, [](const MailRow& r) { return r.sent; });
      EXPECT_TRUE(row.sent);
      log = testing::internal::GetCapturedStderr();
    }
    EXPECT_NE(log.find("to ana@example.com not delivered (attempt 1)"), std::string::npos) << log;
    EXPECT_NE(log.find("next attempt in 200 ms"), std::string::npos) << log;
    EXPECT_NE(log.find("next attempt in 400 ms"), std::string::npos) << log;
  }
}

TEST(Smtp, TheWaitDoublesUpToTheLongest) {
  mail::RetryPolicy p{30s, 1h};
  const std::pair<std::int64_t, std::chrono::milliseconds> table[] = {
      {1, 30s}, {2, 60s}, {3, 120s}, {7, 1920s}, {8, 1h}, {19, 1h}, {1000, 1h}};
  for (auto [failures, wait] : table) EXPECT_EQ(p.delay_after(failures), wait) << failures;
}

}  // namespace
