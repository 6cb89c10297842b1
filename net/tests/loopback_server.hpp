#pragma once
// A tiny HTTP/1.1 server on 127.0.0.1 for testing the real client over real sockets.
// One thread accepts; each connection gets its own thread and is closed after one answer.

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace net::testing {

struct Received {
  std::string method;
  std::string target;                          // as sent on the request line
  std::map<std::string, std::string> headers;  // names lower-cased
  std::string body;

  std::string header(const std::string& name) const {
    auto it = headers.find(name);
    return it == headers.end() ? std::string() : it->second;
  }
};

struct Reply {
  int status = 200;
  std::string body;
  std::vector<std::pair<std::string, std::string>> headers;
};

class LoopbackServer {
 public:
  using Handler = std::function<Reply(const Received&)>;
  explicit LoopbackServer(Handler handler);
  ~LoopbackServer();

  unsigned short port() const;
  std::string url(const std::string& path) const;
  std::vector<Received> received() const;

  // A port on which nothing listens (bound, then released).
  static unsigned short closed_port();

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace net::testing
