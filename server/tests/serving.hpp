#pragma once
// quorvel-server as a process of its own (QUORVEL_SERVER_BINARY, through the shell so that
// `args` may redirect), its standard output read line by line. Tests that signal the server —
// SIGTERM for a clean stop, SIGKILL for a crash — use it instead of an in-process server.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>

namespace server::testing {

class Serving {
 public:
  explicit Serving(const std::string& args) {
    int fds[2];
    EXPECT_EQ(::pipe(fds), 0);
    pid_ = ::fork();
    if (pid_ == 0) {
      ::dup2(fds[1], 1);
      ::close(fds[0]);
      std::string cmd = std::string("exec ") + QUORVEL_SERVER_BINARY + " " + args;
      ::execl("/bin/sh", "sh", "-c", cmd.c_str(), nullptr);
      ::_exit(127);
    }
    ::close(fds[1]);
    out_ = ::fdopen(fds[0], "r");
  }
  Serving(const Serving&) = delete;
  Serving& operator=(const Serving&) = delete;
  ~Serving() {
    kill();
    if (out_) std::fclose(out_);
  }
  // Reads lines until one starts with prefix; returns the rest of it ("" when the output ends).
  std::string until(const std::string& prefix, std::string* seen = nullptr) {
    char line[1024];
    while (std::fgets(line, sizeof line, out_)) {
      std::string l(line);
      if (seen) *seen += l;
      if (l.starts_with(prefix)) {
        auto rest = l.substr(prefix.size());
        while (!rest.empty() && rest.back() == '\n') rest.pop_back();
        return rest;
      }
    }
    return {};
  }
  // SIGTERM: the exit status of the clean stop.
  int terminate() {
    ::kill(pid_, SIGTERM);
    int status = 0;
    ::waitpid(pid_, &status, 0);
    pid_ = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  // SIGKILL: a crash at whatever the server was doing.
  void kill() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }

 private:
  pid_t pid_ = -1;
  FILE* out_ = nullptr;
};

}  // namespace server::testing
