#pragma once
// Routing table: method + path pattern -> handler. Patterns are literal segments and
// "{name}" placeholders ("/api/client/{id}/diet/{diet_id}"); a placeholder matches one
// non-empty segment and its text is available as request.param("name").

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "server/http/message.hpp"

namespace http {

using Handler = std::function<Response(Request&)>;

// Where a handler runs. Most handlers are short database work and run on the I/O thread
// that read the request; handlers that hash passwords run on the bounded worker pool so a
// burst of sign-ins cannot stall every other connection.
enum class Execution { io_thread, worker_pool };

struct Route {
  std::string method;
  std::string pattern;
  Handler handler;
  Execution execution = Execution::io_thread;
};

struct Match {
  const Route* route = nullptr;  // null: no route for this method and path
  bool path_known = false;       // some route has this path under another method (405)
  std::string allow;             // methods of that path, for the Allow header
};

class Router {
 public:
  void add(std::string method, std::string pattern, Handler handler,
           Execution execution = Execution::io_thread);
  // Matches and fills request.params on success.
  Match match(Request& request) const;
  const std::vector<Route>& routes() const { return routes_; }

 private:
  struct Compiled {
    Route route;
    std::vector<std::string> segments;  // "{name}" marks a placeholder
  };
  std::vector<Compiled> compiled_;
  std::vector<Route> routes_;
};

// Runs a handler and turns what it throws into an error response, so one faulty request
// never takes the server down.
Response invoke(const Route& route, Request& request);

}  // namespace http
