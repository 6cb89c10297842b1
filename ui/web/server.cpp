// The only translation unit of the browser host that includes Beast and Asio.
//
// Threads. The acceptor and every plain HTTP exchange run on the server's own thread (the one
// that calls run()). Each WebSocket connection gets an Instance: its own io_context and its own
// thread, which owns the socket, the ui::Runtime and everything the application hangs off it.
// The runtime and its components are single-threaded and expect one UI thread for their whole
// life (the desktop host has exactly that too); a strand on a shared pool would serialise them
// but let them hop between threads, which breaks anything thread-affine the application or
// its HTTP client keeps. A thread per tab costs little for a host used by a few people, and a
// slow page never stalls another instance.

#include "ui/web/server.hpp"

#include <atomic>
#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>
#include <charconv>
#include <cstdio>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <utility>

#include "base/json_string.hpp"
#include "ui/embedded/external_url.hpp"
#include "ui/host.hpp"
#include "ui/host_core.hpp"
#include "ui/page.hpp"
#include "ui/runtime.hpp"

namespace ui::web {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;

constexpr std::string_view kSocketPath = "/ws";
constexpr std::size_t kMaxMessage = 1 << 20;
constexpr auto kHttpIdle = std::chrono::seconds(60);

// A close with this code means the instance ended after a failure (the page has, or gets, its
// message); the page does not reconnect by itself then.
constexpr auto kFailedClose = websocket::close_code::internal_error;
// A close with this code refuses a tab the host cannot take now; its reason is for the user.
constexpr auto kRefusedClose = websocket::close_code::try_again_later;
// A page sends `ready` as soon as it is connected; a connection that says nothing for this long
// is not one of our pages, and must not keep its thread.
constexpr auto kReadyTimeout = std::chrono::seconds(5);

// Added after the page script. A dropped connection (the host went away, the network) shows the
// page's "connection lost" banner and tries again, a little less often each time; once it is
// back, the page connects to a fresh instance. Only a close that says the instance failed, or
// that the host refused the tab, stops the retries: the page shows why and offers a reload.
constexpr std::string_view kShim = R"JS(
(() => {
  const address = (location.protocol === 'https:' ? 'wss://' : 'ws://') + location.host + '/ws';
  let delay = 250;
  const open = () => {
    const ws = new WebSocket(address);
    ws.onmessage = (e) => uiPage.receive(e.data);
    ws.onopen = () => {
      delay = 250;
      uiPage.connect((m) => ws.send(m));
    };
    ws.onclose = (e) => {
      if (e.code === 1011) { uiPage.failed(e.reason); return; }
      if (e.code === 1013) { uiPage.refused(e.reason); return; }
      uiPage.lost();
      setTimeout(open, delay);
      delay = Math.min(delay * 2, 4000);
    };
  };
  open();
})();
)JS";

void log_line(const std::string& text) {
  std::fprintf(stderr, "quorvel-web: %s\n", text.c_str());
}

std::string json_string(std::string_view s) {
  std::string out;
  base::append_json_string(out, s);
  return out;
}

// The peer's address in its plain form (an IPv4 peer of a dual-stack socket without its
// "::ffff:" prefix); empty when the socket no longer knows it.
std::string peer_address(const tcp::socket& socket) {
  beast::error_code ec;
  auto address = socket.remote_endpoint(ec).address();
  if (ec) return {};
  if (address.is_v6() && address.to_v6().is_v4_mapped())
    return asio::ip::make_address_v4(asio::ip::v4_mapped, address.to_v6()).to_string();
  return address.to_string();
}

class ServerImpl;

// One browser tab: a WebSocket, a runtime, and the thread both live on.
class Instance final : public ui::Host {
 public:
  Instance(ServerImpl& server, std::uint64_t id, int fd, tcp protocol,
           http::request<http::string_body> upgrade, Connection connection, std::string set_cookie)
      : server_(server),
        id_(id),
        ws_(tcp::socket(ioc_, protocol, fd)),
        timer_(ioc_),
        upgrade_(std::move(upgrade)),
        connection_(std::move(connection)),
        set_cookie_(std::move(set_cookie)),
        core_(*this,
              [this](ui::Runtime& runtime, std::string_view path) { mount(runtime, path); }) {}

  ~Instance() override {
    if (thread_.joinable()) thread_.join();
  }

  // Starts the instance's thread; throws std::system_error when the system has none to give.
  void start();
  // After a failed start(): the connection back, to be refused on the server thread.
  std::pair<int, http::request<http::string_body>> reclaim() {
    beast::error_code ec;
    int fd = beast::get_lowest_layer(ws_).socket().release(ec);
    return {ec ? -1 : fd, std::move(upgrade_)};
  }

  // From any thread: ends the connection; the instance winds down on its own thread.
  void close() {
    asio::post(ioc_, [this] { shut_down(); });
  }

  // ui::Host, on the instance thread except post().
  void deliver(std::string batch) override {
    if (closed_) return;
    outbox_.push_back(std::move(batch));
    if (!writing_) write_next();
  }
  void post(std::function<void()> work) override {
    asio::post(ioc_, [this, work = std::move(work)] { check(core_.run(work)); });
  }
  ui::TimePoint now() const override { return ui::Clock::now(); }
  void wake_at(std::optional<ui::TimePoint> when) override {
    timer_.cancel();
    if (!when) return;
    timer_.expires_at(*when);
    timer_.async_wait([this](beast::error_code ec) {
      if (!ec) check(core_.run_timers());
    });
  }
  void open_external(const std::string& url) override {
    if (!ui::embedded::is_openable_external_url(url)) {
      log_line("refused to open " + json_string(url));
      return;
    }
    deliver("{\"open\":" + json_string(url) + "}");
  }

 private:
  void run();
  void mount(ui::Runtime& runtime, std::string_view path);
  void read_next();
  void on_message(std::string text);
  void write_next();
  void shut_down();

  // A failure ended the application instance (see ui/host_core.hpp); the tab gets its message,
  // then the connection closes, and the rest of the host carries on.
  void check(const base::Result<void, std::string>& outcome) {
    if (outcome || closed_) return;
    log_line("instance " + std::to_string(id_) + " failed: " + outcome.error());
    close_after_writes();
  }
  void close_after_writes();

  ServerImpl& server_;
  std::uint64_t id_;
  asio::io_context ioc_{1};
  websocket::stream<beast::tcp_stream> ws_;
  asio::steady_timer timer_;
  asio::steady_timer ready_timer_{ioc_};
  http::request<http::string_body> upgrade_;
  // Held for the instance's whole life: a browser state with a tab open never expires.
  Connection connection_;
  std::string set_cookie_;  // for the handshake's answer, when the browser got a new name
  beast::flat_buffer buffer_;
  std::deque<std::string> outbox_;
  bool writing_ = false;
  bool closing_ = false;  // the outbox is the last that goes out
  bool closed_ = false;
  ui::HostCore core_;
  std::thread thread_;
};

class ServerImpl final : public Server {
 public:
  explicit ServerImpl(ServerOptions options)
      : options_(std::move(options)),
        acceptor_(ioc_),
        signals_(ioc_, SIGINT, SIGTERM),
        page_(ui::page_html(options_.title)),
        security_policy_(std::string(ui::page_security_policy()) + "; frame-ancestors 'none'") {
    if (options_.browser_state) sessions_.emplace(options_.browser_state, options_.browser_idle);
  }

  base::Result<void, std::string> listen() {
    beast::error_code ec;
    tcp::resolver resolver(ioc_);
    auto found = resolver.resolve(options_.listen.host, std::to_string(options_.listen.port),
                                  tcp::resolver::passive | tcp::resolver::numeric_service, ec);
    if (ec || found.empty())
      return base::unexpected("cannot resolve " + options_.listen.host + ": " + ec.message());
    tcp::endpoint endpoint = found.begin()->endpoint();
    acceptor_.open(endpoint.protocol(), ec);
    if (!ec) acceptor_.set_option(asio::socket_base::reuse_address(true), ec);
    if (!ec) acceptor_.bind(endpoint, ec);
    if (!ec) acceptor_.listen(asio::socket_base::max_listen_connections, ec);
    if (ec) {
      return base::unexpected("cannot listen on " + options_.listen.host + ":" +
                              std::to_string(options_.listen.port) + ": " + ec.message());
    }
    bound_ = acceptor_.local_endpoint();
    note_served_hosts();
    return {};
  }

  // Whether `host` (a Host header) names this server. A page or an upgrade for any other name
  // is refused: DNS rebinding points a name the attacker owns at our address, and only the Host
  // header (and the Origin matching it) still shows that the page is not ours.
  bool serves_host(std::string_view host) const {
    auto wanted = lower(host);
    return std::find(hosts_.begin(), hosts_.end(), wanted) != hosts_.end();
  }
  // Whether a WebSocket upgrade from `origin` may open an instance: only from our own pages.
  bool allows_origin(std::string_view origin) const {
    if (origin.empty()) return true;  // not a browser: no page of another site can be behind it
    auto wanted = lower(origin);
    return std::find(origins_.begin(), origins_.end(), wanted) != origins_.end();
  }

  std::string url() const override {
    auto address = bound_.address();
    std::string host = address.is_v6() ? "[" + address.to_string() + "]" : address.to_string();
    return "http://" + host + ":" + std::to_string(bound_.port()) + "/";
  }

  void run() override {
    signals_.async_wait([this](beast::error_code ec, int) {
      if (!ec) begin_stop();
    });
    accept_next();
    if (sessions_) expire_browsers();
    ioc_.run();
    // Plain HTTP sessions still parked in keep-alive reads die with the io_context; instances
    // have all been joined by now.
  }

  void stop() override {
    asio::post(ioc_, [this] { begin_stop(); });
  }

  std::size_t live_instances() const override {
    std::lock_guard lock(mutex_);
    return instances_.size();
  }

  const ServerOptions& options() const { return options_; }
  const std::string& security_policy() const { return security_policy_; }
  const std::string& page() const { return page_; }

  // For a page request: the Set-Cookie value that names the browser, or nothing when it is
  // named already. A page opened from another site arrives without our SameSite=Strict cookie
  // even when the browser has one; naming it afresh would cut its other tabs off, so it is left
  // to the page's own connection (same-site, cookie sent) to name it if need be.
  std::optional<std::string> name_browser(const http::request<http::string_body>& request) {
    if (!sessions_) return std::nullopt;
    auto known = cookie_value(request[http::field::cookie], kBrowserCookie);
    if (known.empty() && request["Sec-Fetch-Site"] == "cross-site") return std::nullopt;
    auto admission = sessions_->admit(known, BrowserSessions::Clock::now());
    if (!admission.fresh) return std::nullopt;
    return browser_cookie(admission.id, is_secure(request[http::field::host]));
  }

  // Called on the server thread by an HTTP session that got a WebSocket upgrade.
  void adopt(tcp::socket socket, http::request<http::string_body> upgrade) {
    if (stopping_) return;
    if (live_instances() >= options_.max_tabs) {
      log_line("refused a tab: " + std::to_string(options_.max_tabs) + " are open");
      return refuse(std::move(socket), std::move(upgrade),
                    "Too many tabs are open on this host. Close one, then reload this page.");
    }
    beast::error_code ec;
    auto protocol = socket.local_endpoint(ec).protocol();
    if (ec) return;
    int fd = socket.release(ec);
    if (ec) return;
    Connection connection;
    std::string set_cookie;
    if (sessions_) {
      auto now = BrowserSessions::Clock::now();
      auto admission =
          sessions_->admit(cookie_value(upgrade[http::field::cookie], kBrowserCookie), now);
      if (admission.fresh)
        set_cookie = browser_cookie(admission.id, is_secure(upgrade[http::field::host]));
      connection.browser = sessions_->state(admission.id, now);
    }
    auto id = ++next_id_;
    auto instance = std::make_unique<Instance>(*this, id, fd, protocol, std::move(upgrade),
                                               std::move(connection), std::move(set_cookie));
    Instance& ref = *instance;
    std::size_t live;
    {
      std::lock_guard lock(mutex_);
      instances_.emplace(id, std::move(instance));
      live = instances_.size();
    }
    try {
      ref.start();
    } catch (const std::system_error& e) {
      // No thread to be had (a process or thread limit): this connection is refused, every
      // other instance goes on.
      log_line("cannot start an instance: " + std::string(e.what()));
      std::unique_ptr<Instance> failed;
      {
        std::lock_guard lock(mutex_);
        auto it = instances_.find(id);
        failed = std::move(it->second);
        instances_.erase(it);
      }
      auto [reclaimed, request] = failed->reclaim();
      failed.reset();
      if (reclaimed < 0) return;
      return refuse(tcp::socket(ioc_, protocol, reclaimed), std::move(request),
                    "The host cannot open another tab right now. Try again in a moment.");
    }
    log_line("instance " + std::to_string(id) + " opened (" + std::to_string(live) + " live)");
  }

  // Completes the WebSocket handshake on the server thread only to close it at once with
  // `reason` (code 1013), which the page shows; no thread and no instance are spent on it.
  void refuse(tcp::socket socket, http::request<http::string_body> upgrade, std::string reason) {
    struct Refusal {
      websocket::stream<beast::tcp_stream> ws;
      http::request<http::string_body> upgrade;
      std::string reason;
    };
    auto r =
        std::make_shared<Refusal>(Refusal{websocket::stream<beast::tcp_stream>(std::move(socket)),
                                          std::move(upgrade), std::move(reason)});
    r->ws.set_option(websocket::stream_base::timeout::suggested(beast::role_type::server));
    r->ws.async_accept(r->upgrade, [r](beast::error_code ec) {
      if (ec) return;
      r->ws.async_close(websocket::close_reason(kRefusedClose, r->reason),
                        [r](beast::error_code) {});
    });
  }

  // Called on an instance's thread as its last act: the server thread joins and frees it.
  void instance_ended(std::uint64_t id) {
    asio::post(ioc_, [this, id] {
      std::unique_ptr<Instance> done;
      std::size_t live;
      {
        std::lock_guard lock(mutex_);
        auto it = instances_.find(id);
        if (it == instances_.end()) return;
        done = std::move(it->second);
        instances_.erase(it);
        live = instances_.size();
      }
      done.reset();  // joins the instance thread
      log_line("instance " + std::to_string(id) + " closed (" + std::to_string(live) + " live)");
      if (stopping_ && live == 0) ioc_.stop();
    });
  }

 private:
  void accept_next();

  // Pages reached through an https public origin get a Secure cookie.
  bool is_secure(std::string_view host) const {
    auto wanted = lower(host);
    return std::find(secure_hosts_.begin(), secure_hosts_.end(), wanted) != secure_hosts_.end();
  }

  void expire_browsers() {
    sessions_->expire(BrowserSessions::Clock::now());
    auto every =
        std::min<asio::steady_timer::duration>(std::chrono::minutes(1), options_.browser_idle / 4);
    expiry_timer_.expires_after(
        std::max<asio::steady_timer::duration>(every, std::chrono::seconds(1)));
    expiry_timer_.async_wait([this](beast::error_code ec) {
      if (!ec && !stopping_) expire_browsers();
    });
  }

  void begin_stop() {
    if (stopping_) return;
    stopping_ = true;
    beast::error_code ec;
    acceptor_.close(ec);
    signals_.cancel(ec);
    expiry_timer_.cancel();
    std::lock_guard lock(mutex_);
    if (instances_.empty()) {
      ioc_.stop();
      return;
    }
    for (auto& [id, instance] : instances_) instance->close();
  }

  static std::string lower(std::string_view text) {
    std::string out(text);
    for (auto& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
  }

  // The names this server answers to: its listen address (unless it listens on every address),
  // localhost, both with the bound port, and the --public-origin values as given.
  void note_served_hosts() {
    auto port = std::to_string(bound_.port());
    auto add_local = [&](const std::string& name) {
      hosts_.push_back(lower(name + ":" + port));
      origins_.push_back("http://" + hosts_.back());
      if (bound_.port() == 80) {
        hosts_.push_back(lower(name));
        origins_.push_back("http://" + hosts_.back());
      }
    };
    auto address = bound_.address();
    if (!address.is_unspecified())
      add_local(address.is_v6() ? "[" + address.to_string() + "]" : address.to_string());
    beast::error_code not_an_address;
    asio::ip::make_address(options_.listen.host, not_an_address);
    if (not_an_address) add_local(options_.listen.host);  // a name, as the user wrote it
    add_local("localhost");
    for (const auto& origin : options_.public_origins) {
      auto text = lower(origin);
      while (!text.empty() && text.back() == '/') text.pop_back();
      origins_.push_back(text);
      hosts_.push_back(text.substr(text.find("://") + 3));
      if (text.starts_with("https://")) secure_hosts_.push_back(hosts_.back());
    }
  }

  ServerOptions options_;
  std::vector<std::string> hosts_;         // lower-cased Host values we answer to
  std::vector<std::string> origins_;       // lower-cased origins of our own pages
  std::vector<std::string> secure_hosts_;  // lower-cased Host values reached over TLS
  std::optional<BrowserSessions> sessions_;
  asio::io_context ioc_{1};
  asio::steady_timer expiry_timer_{ioc_};
  tcp::acceptor acceptor_;
  asio::signal_set signals_;
  tcp::endpoint bound_;
  std::string page_;
  std::string security_policy_;
  bool stopping_ = false;
  std::uint64_t next_id_ = 0;
  mutable std::mutex mutex_;
  std::map<std::uint64_t, std::unique_ptr<Instance>> instances_;
};

// ---- plain HTTP: the page, the embedded files, and the WebSocket upgrade ----

class HttpSession : public std::enable_shared_from_this<HttpSession> {
 public:
  HttpSession(ServerImpl& server, tcp::socket socket)
      : server_(server), stream_(std::move(socket)) {}

  void start() { read_next(); }

 private:
  void read_next() {
    parser_.emplace();
    parser_->header_limit(16 * 1024);
    parser_->body_limit(64 * 1024);
    stream_.expires_after(kHttpIdle);
    http::async_read(
        stream_, buffer_, *parser_,
        [self = shared_from_this()](beast::error_code ec, std::size_t) { self->on_read(ec); });
  }

  void on_read(beast::error_code ec) {
    if (ec) return;  // closed, timed out or malformed: drop the connection
    auto request = parser_->release();
    if (!server_.serves_host(request[http::field::host]))
      return respond(plain(request, http::status::forbidden, "Unknown host\n"));
    if (websocket::is_upgrade(request)) return upgrade(std::move(request));
    respond(build_response(request));
  }

  void upgrade(http::request<http::string_body> request) {
    std::string_view target = request.target();
    if (target.substr(0, target.find('?')) != kSocketPath)
      return respond(plain(request, http::status::not_found, "Not Found\n"));
    // Each instance holds its user's service session, so only our own page may open one: a
    // page from another origin must not drive the application in the user's name.
    if (!server_.allows_origin(request[http::field::origin]))
      return respond(plain(request, http::status::forbidden, "Forbidden origin\n"));
    stream_.expires_never();
    server_.adopt(stream_.release_socket(), std::move(request));
  }

  http::response<http::string_body> plain(const http::request<http::string_body>& request,
                                          http::status status, std::string body) {
    http::response<http::string_body> res{status, request.version()};
    res.set(http::field::content_type, "text/plain; charset=utf-8");
    res.keep_alive(request.keep_alive());
    res.body() = std::move(body);
    res.prepare_payload();
    return res;
  }

  http::response<http::string_body> build_response(const http::request<http::string_body>& req) {
    if (req.method() != http::verb::get && req.method() != http::verb::head) {
      auto res = plain(req, http::status::method_not_allowed, "Method Not Allowed\n");
      res.set(http::field::allow, "GET, HEAD");
      return res;
    }
    std::string_view target = req.target();
    std::string_view path = target.substr(0, target.find_first_of("?#"));
    if (path.empty() || path[0] != '/')
      return plain(req, http::status::bad_request, "Bad Request\n");

    http::response<http::string_body> res{http::status::ok, req.version()};
    res.keep_alive(req.keep_alive());
    res.set("X-Content-Type-Options", "nosniff");
    if (path == kSocketPath)
      return plain(req, http::status::upgrade_required, "Upgrade Required\n");
    // Every path but the embedded files is an application route: the page reads it from its
    // location and reports it when it connects, so a deep link opens that route.
    auto served = ui::serve_path(path, server_.page(), kShim);
    if (served.status == 404) return plain(req, http::status::not_found, std::string(served.body));
    res.set(http::field::content_type, served.content_type);
    res.set(http::field::cache_control, served.page ? "no-store" : "no-cache");
    if (served.page) {
      res.set("Content-Security-Policy", server_.security_policy());
      if (auto cookie = server_.name_browser(req)) res.set(http::field::set_cookie, *cookie);
    }
    res.body() = std::string(served.body);
    res.prepare_payload();
    if (req.method() == http::verb::head) {
      auto length = res.body().size();
      res.body().clear();
      res.content_length(length);
    }
    return res;
  }

  void respond(http::response<http::string_body> response) {
    auto res = std::make_shared<http::response<http::string_body>>(std::move(response));
    bool head_only = res->body().empty() && res->has_content_length();
    auto on_written = [self = shared_from_this(), res](beast::error_code ec, std::size_t) {
      if (ec || !res->keep_alive()) {
        beast::error_code ignored;
        self->stream_.socket().shutdown(tcp::socket::shutdown_send, ignored);
        return;
      }
      self->read_next();
    };
    if (head_only) {
      auto serializer = std::make_shared<http::response_serializer<http::string_body>>(*res);
      http::async_write_header(
          stream_, *serializer,
          [serializer, on_written](beast::error_code ec, std::size_t n) { on_written(ec, n); });
    } else {
      http::async_write(stream_, *res, on_written);
    }
  }

  ServerImpl& server_;
  beast::tcp_stream stream_;
  beast::flat_buffer buffer_;
  std::optional<http::request_parser<http::string_body>> parser_;
};

void ServerImpl::accept_next() {
  acceptor_.async_accept([this](beast::error_code ec, tcp::socket socket) {
    if (ec) {
      if (ec == asio::error::operation_aborted || stopping_) return;
      log_line("accept failed: " + ec.message());
    } else {
      std::make_shared<HttpSession>(*this, std::move(socket))->start();
    }
    accept_next();
  });
}

// ---- one instance ----

void Instance::start() {
  thread_ = std::thread([this] { run(); });
}

void Instance::run() {
  ws_.set_option(websocket::stream_base::timeout::suggested(beast::role_type::server));
  ws_.read_message_max(kMaxMessage);
  if (!set_cookie_.empty()) {
    ws_.set_option(websocket::stream_base::decorator(
        [cookie = std::move(set_cookie_)](websocket::response_type& res) {
          res.set(http::field::set_cookie, cookie);
        }));
  }
  ws_.async_accept(upgrade_, [this](beast::error_code ec) {
    upgrade_ = {};
    if (ec) return shut_down();
    ready_timer_.expires_after(kReadyTimeout);
    ready_timer_.async_wait([this](beast::error_code ec) {
      if (ec || core_.mounted() || closed_) return;
      log_line("instance " + std::to_string(id_) + " sent no ready; closing");
      shut_down();
    });
    read_next();
  });
  ioc_.run();
  // shut_down() stopped the loop: the socket is closed and the runtime gone.
  core_.end();
  server_.instance_ended(id_);
}

void Instance::mount(ui::Runtime& runtime, std::string_view path) {
  connection_.peer_address = peer_address(ws_.next_layer().socket());
  server_.options().mount(runtime, path, connection_);
}

void Instance::read_next() {
  ws_.async_read(buffer_, [this](beast::error_code ec, std::size_t) {
    if (ec) return shut_down();
    std::string text = beast::buffers_to_string(buffer_.data());
    buffer_.consume(buffer_.size());
    on_message(std::move(text));
    if (!closed_) read_next();
  });
}

void Instance::on_message(std::string text) {
  if (closing_) return;
  check(core_.receive(text));
  if (core_.mounted()) ready_timer_.cancel();
}

void Instance::close_after_writes() {
  closing_ = true;
  if (!writing_) write_next();
}

void Instance::write_next() {
  if (closed_) {
    writing_ = false;
    return;
  }
  if (outbox_.empty()) {
    writing_ = false;
    if (!closing_) return;
    writing_ = true;  // the close frame is the last write
    ws_.async_close(websocket::close_reason(kFailedClose, "The application failed on this page."),
                    [this](beast::error_code) { shut_down(); });
    return;
  }
  writing_ = true;
  ws_.text(true);
  ws_.async_write(asio::buffer(outbox_.front()), [this](beast::error_code ec, std::size_t) {
    outbox_.pop_front();
    if (ec) return shut_down();
    write_next();
  });
}

void Instance::shut_down() {
  if (closed_) return;
  closed_ = true;
  // The runtime goes first, on this thread: its tasks end and their cleanups run while the
  // host they call into still exists.
  core_.end();
  timer_.cancel();
  ready_timer_.cancel();
  beast::error_code ec;
  beast::get_lowest_layer(ws_).socket().shutdown(tcp::socket::shutdown_both, ec);
  beast::get_lowest_layer(ws_).socket().close(ec);
  // Do not wait for the stream's own operations to drain: its keep-alive timer may stay armed
  // for minutes after the peer is gone. What is still queued is destroyed, uncalled, with the
  // io_context; nothing of it can reach the runtime, which is already gone.
  ioc_.stop();
}

}  // namespace

base::Result<Endpoint, std::string> parse_listen(std::string_view text) {
  auto colon = text.rfind(':');
  if (colon == std::string_view::npos)
    return base::unexpected("expected HOST:PORT, got " + std::string(text));
  std::string_view host = text.substr(0, colon);
  std::string_view port_text = text.substr(colon + 1);
  if (host.size() >= 2 && host.front() == '[' && host.back() == ']')
    host = host.substr(1, host.size() - 2);
  else if (host.find(':') != std::string_view::npos)
    return base::unexpected("write an IPv6 address in brackets: [::1]:8080");
  unsigned port = 0;
  auto [end, ec] = std::from_chars(port_text.data(), port_text.data() + port_text.size(), port);
  if (host.empty() || port_text.empty() || ec != std::errc{} ||
      end != port_text.data() + port_text.size() || port > 65535)
    return base::unexpected("expected HOST:PORT, got " + std::string(text));
  return Endpoint{std::string(host), static_cast<std::uint16_t>(port)};
}

base::Result<std::unique_ptr<Server>, std::string> Server::bind(ServerOptions options) {
  auto server = std::make_unique<ServerImpl>(std::move(options));
  if (auto listening = server->listen(); !listening) return base::unexpected(listening.error());
  return std::unique_ptr<Server>(std::move(server));
}

}  // namespace ui::web
