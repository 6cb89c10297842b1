/*
 * Accepts TCP connections on the first of several single-threaded io_contexts and hands each one,
 * round-robin, to a context that runs it to the end, once admit has checked the total and
 * per-address limits. serve_plain and serve_tls register the connection in conns, do the TLS
 * handshake when there is one, and run serve's request loop. That loop reads under the read and
 * idle time-outs, builds a Request, routes it and writes the answer. start must run first; stop
 * wakes idle connections, waits for conns to empty up to the grace period, then joins every
 * thread.
 */
#include "server/http/server.hpp"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <unordered_map>

#include <boost/asio.hpp>
#include <boost/asio/as_tuple.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>

namespace http {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace bhttp = boost::beast::http;
using tcp = asio::ip::tcp;
using asio::awaitable;
using asio::use_awaitable;
// Each await yields its error code in a tuple instead of throwing, so a dropped client ends the
// loop quietly.
constexpr auto as_tuple = asio::as_tuple(asio::use_awaitable);
// One io_context per I/O thread: a connection lives on one thread for its whole life, so the
// scheduler needs no locks and requests do not hop between threads.
using Executor = asio::io_context::executor_type;

struct Server::Impl {
  ServerOptions options;
  const Router& router;
  // Held through unique_ptr so ioc and the executors of live connections keep pointing at the same
  // object when add_context grows the vector.
  std::vector<std::unique_ptr<asio::io_context>> contexts;
  // Keep each context's run() from returning while it has nothing to do, such as before its first
  // connection; contexts end only through stop().
  std::vector<asio::executor_work_guard<Executor>> guards;
  std::size_t next_context = 0;
  asio::io_context& ioc;  // the first context: acceptor and signals
  std::optional<asio::ssl::context> tls;
  tcp::acceptor acceptor;
  asio::thread_pool workers;
  std::vector<std::thread> threads;
  // Atomic because begin_shutdown sets it from the stopping thread while every I/O thread reads
  // it.
  std::atomic<bool> stopping{false};
  bool started = false;
  // started and joined make stop() do nothing before start() and after its first full run, so the
  // destructor may call it again.
  bool joined = false;

  // Live connections, so a shutdown can wake the ones idling in keep-alive.
  struct Conn {
    Executor executor;
    // Points at the stream local to the connection's coroutine. It stays valid while the entry is
    // in conns, which the coroutine erases before the stream is destroyed.
    beast::tcp_stream* stream;
    // True only while waiting for a request's first byte; only such connections are cancelled on
    // shutdown.
    bool idle;
  };
  std::mutex conns_mutex;
  std::unordered_map<std::uint64_t, Conn> conns;
  std::uint64_t next_conn = 0;
  // Admitted connections, in total and per peer address (trusted proxies not counted there).
  std::size_t open_connections = 0;
  // admit and release erase entries that reach zero, so the map holds just addresses with open
  // connections.
  std::unordered_map<std::string, std::size_t> per_address;
  std::vector<asio::ip::address> trusted;

  std::optional<asio::signal_set> signals;
  std::mutex stop_mutex;
  std::condition_variable stop_cv;
  // Set by the signal handler and by stop(); wait_for_signal sleeps on stop_cv until it is true.
  bool stop_requested = false;

  // Members initialise in declaration order: contexts and guards exist before ioc's initialiser
  // calls add_context, and acceptor is built on that first context.
  Impl(ServerOptions o, const Router& r)
      : options(std::move(o)),
        router(r),
        ioc(add_context()),
        acceptor(ioc),
        workers(std::max(1u, options.worker_threads)) {}

  asio::io_context& add_context() {
    contexts.push_back(std::make_unique<asio::io_context>(1));
    guards.push_back(asio::make_work_guard(*contexts.back()));
    return *contexts.back();
  }

  void set_idle(std::uint64_t id, bool idle) {
    std::lock_guard lock(conns_mutex);
    if (auto it = conns.find(id); it != conns.end()) it->second.idle = idle;
  }

  // Counts a new connection in, or says no when a limit is reached.
  bool admit(const asio::ip::address& peer);
  void release(const asio::ip::address& peer);

  awaitable<void> accept_loop();
  template <class Stream>
  awaitable<void> serve(Stream& stream, std::uint64_t id, asio::ip::address peer, bool secure);
  awaitable<void> serve_plain(tcp::socket socket, Executor executor, asio::ip::address peer);
  awaitable<void> serve_tls(tcp::socket socket, Executor executor, asio::ip::address peer);
  void begin_shutdown();
};

namespace {

// IPv4 peers of a dual-stack listener show up as ::ffff:a.b.c.d; the plain form is the one
// people write in --trusted-proxy and read in logs.
asio::ip::address plain(const asio::ip::address& address) {
  if (address.is_v6() && address.to_v6().is_v4_mapped())
    return asio::ip::make_address_v4(asio::ip::v4_mapped, address.to_v6());
  return address;
}

using Addresses = std::vector<asio::ip::address>;

bool contains(const Addresses& addresses, const asio::ip::address& address) {
  return std::find(addresses.begin(), addresses.end(), address) != addresses.end();
}

// Trims blanks and one pair of brackets, so " [::1] " reads as ::1. Text with a port, such as
// "[::1]:80", is not an address.
std::optional<asio::ip::address> parse_address(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  if (text.size() > 2 && text.front() == '[' && text.back() == ']')
    text = text.substr(1, text.size() - 2);
  boost::system::error_code ec;
  auto address = asio::ip::make_address(text, ec);
  if (ec) return std::nullopt;
  return plain(address);
}

// The client a chain of proxies names in X-Forwarded-For ("client, proxy1, proxy2"; each proxy
// appends the address it received the request from). Read from the nearest hop outwards: an
// entry is believed only while the hop that wrote it is trusted, so a client cannot pose as
// someone else by sending the header itself. None when the nearest entry is not an address.
std::optional<asio::ip::address> forwarded_client(std::string_view list, const Addresses& trusted) {
  std::optional<asio::ip::address> client;
  for (;;) {
    auto comma = list.rfind(',');
    auto entry = parse_address(comma == std::string_view::npos ? list : list.substr(comma + 1));
    if (!entry) break;
    client = entry;
    // For "c, p1" with p1 trusted, p1 is read first and vouches for c, so the result is c; with p1
    // untrusted the result is p1. A malformed entry stops the walk, keeping the last good address.
    if (!contains(trusted, *entry) || comma == std::string_view::npos) break;
    list = list.substr(0, comma);
  }
  return client;
}

Request to_request(bhttp::request<bhttp::string_body>& in, const asio::ip::address& peer,
                   bool secure, const Addresses& trusted) {
  Request r = request_for(in.method_string(), in.target());
  for (const auto& field : in) {
    std::string name(field.name_string());
    for (auto& c : name) c = char(std::tolower(static_cast<unsigned char>(c)));
    r.headers.emplace_back(std::move(name), std::string(field.value()));
  }
  r.body = std::move(in.body());
  r.peer_address = peer.to_string();
  r.remote_address = r.peer_address;
  // The header counts only when the connection itself comes from a trusted proxy; otherwise
  // remote_address stays the peer.
  if (contains(trusted, peer)) {
    // Several X-Forwarded-For lines read as one list, in order.
    std::string list;
    for (const auto& field : in)
      if (beast::iequals(field.name_string(), "x-forwarded-for"))
        list += (list.empty() ? "" : ",") + std::string(field.value());
    if (auto client = forwarded_client(list, trusted)) r.remote_address = client->to_string();
  }
  r.secure = secure;
  return r;
}

bhttp::response<bhttp::string_body> to_beast(Response&& out, unsigned version, bool keep_alive) {
  bhttp::response<bhttp::string_body> res{static_cast<bhttp::status>(out.status), version};
  res.set(bhttp::field::server, "quorvel-server");
  if (!out.content_type.empty()) res.set(bhttp::field::content_type, out.content_type);
  res.set(bhttp::field::cache_control, "no-store");
  res.set("X-Content-Type-Options", "nosniff");
  // insert rather than set, so a handler may send one header name several times.
  for (const auto& [name, value] : out.headers) res.insert(name, value);
  res.body() = std::move(out.body);
  res.keep_alive(keep_alive);
  // Sets Content-Length from the body; keep_alive above has already set the Connection header to
  // suit the version.
  res.prepare_payload();
  return res;
}

void log_line(const ServerOptions& options, std::string_view method, std::string_view path,
              int status, std::chrono::steady_clock::time_point started) {
  if (!options.log_requests) return;
  auto us = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() -
                                                                  started)
                .count();
  // %.*s because string_view is not null-terminated; 1234 microseconds print as 1.234ms.
  std::fprintf(stderr, "%.*s %.*s %d %.3fms\n", int(method.size()), method.data(), int(path.size()),
               path.data(), status, double(us) / 1000.0);
}

}  // namespace

template <class Stream>
awaitable<void> Server::Impl::serve(Stream& stream, std::uint64_t id, asio::ip::address peer,
                                    bool secure) {
  // Time-outs live on the TCP layer, beneath TLS when there is one.
  auto& lowest = beast::get_lowest_layer(stream);
  beast::flat_buffer buffer;
  // A new connection's first request must be complete within the read time-out of the accept.
  lowest.expires_after(options.read_timeout);
  bool first = true;
  while (!stopping) {
    // A Beast parser reads one message, so each request gets a new one with the limits set.
    bhttp::request_parser<bhttp::string_body> parser;
    parser.header_limit(std::uint32_t(options.header_limit));
    parser.body_limit(options.body_limit);

    // Bytes left in the buffer are the start of a pipelined request, so the idle wait is skipped.
    if (buffer.size() == 0) {
      // Waiting for the next request is the only idle time: it ends with the request's first
      // byte, from which the whole request has the read time-out. (Reading the headers under
      // the idle time-out would let a client keep a connection for a minute at a byte a second.)
      set_idle(id, true);
      if (!first) lowest.expires_after(options.idle_timeout);
      auto [ec, n] = co_await stream.async_read_some(buffer.prepare(4096), as_tuple);
      set_idle(id, false);
      if (ec) break;  // closed, idle too long, or woken by a shutdown
      buffer.commit(n);
    }
    if (!first) lowest.expires_after(options.read_timeout);
    first = false;
    auto started = std::chrono::steady_clock::now();
    auto [hec, hn] = co_await bhttp::async_read_header(stream, buffer, parser, as_tuple);
    if (hec) {
      // These error replies use version 11 and close the connection: no header was parsed, so
      // there is no version to echo and the stream cannot go on.
      if (hec == bhttp::error::body_limit) {
        // The announced length is over the limit: refuse before reading the body.
        auto res = to_beast(Response::error(413, "request body too large"), 11, false);
        lowest.expires_after(options.read_timeout);
        co_await bhttp::async_write(stream, res, as_tuple);
        log_line(options, "-", "-", 413, started);
      } else if (hec == bhttp::error::header_limit) {
        auto res = to_beast(Response::error(431, "request header too large"), 11, false);
        lowest.expires_after(options.read_timeout);
        co_await bhttp::async_write(stream, res, as_tuple);
        log_line(options, "-", "-", 431, started);
      } else if (hec != bhttp::error::end_of_stream && hec != asio::error::operation_aborted &&
                 hec != beast::error::timeout && hec != asio::error::eof &&
                 hec != asio::error::connection_reset &&
                 hec != asio::ssl::error::stream_truncated) {
        // Closes, resets, time-outs and cancellations end the connection silently; any other error
        // is a protocol error and gets this 400.
        auto res = to_beast(Response::error(400, "malformed request"), 11, false);
        lowest.expires_after(options.read_timeout);
        co_await bhttp::async_write(stream, res, as_tuple);
        log_line(options, "-", "-", 400, started);
      }
      break;
    }

    auto& header = parser.get();
    std::string method(header.method_string());
    std::string path(header.target().substr(0, header.target().find('?')));
    unsigned version = header.version();
    // Refuse an announced oversized body before reading it.
    if (auto length = parser.content_length(); length && *length > options.body_limit) {
      auto res = to_beast(Response::error(413, "request body too large"), version, false);
      lowest.expires_after(options.read_timeout);
      co_await bhttp::async_write(stream, res, as_tuple);
      log_line(options, method, path, 413, started);
      break;
    }
    // Sent only after the length check, so a client waiting for it never starts an oversized body.
    if (auto expect = header[bhttp::field::expect]; beast::iequals(expect, "100-continue")) {
      bhttp::response<bhttp::empty_body> cont{bhttp::status::continue_, version};
      co_await bhttp::async_write(stream, cont, as_tuple);
    }
    // The body shares the request's deadline with the headers.
    auto [bec, bn] = co_await bhttp::async_read(stream, buffer, parser, as_tuple);
    if (bec) {
      // 0 means close silently, for the same connection-ending errors as during the header read.
      int status = bec == bhttp::error::body_limit ? 413 : 0;
      if (status == 0 && bec != beast::error::timeout && bec != asio::error::eof &&
          bec != bhttp::error::end_of_stream && bec != asio::error::connection_reset &&
          bec != asio::error::operation_aborted)
        status = 400;
      if (status) {
        auto res = to_beast(
            Response::error(status, status == 413 ? "request body too large" : "malformed request"),
            version, false);
        lowest.expires_after(options.read_timeout);
        co_await bhttp::async_write(stream, res, as_tuple);
        log_line(options, method, path, status, started);
      }
      break;
    }

    auto message = parser.release();
    // During shutdown the answer carries Connection: close and the loop ends after it.
    bool keep_alive = message.keep_alive() && !stopping;
    Request request = to_request(message, peer, secure, trusted);
    Response response;
    Match match = router.match(request);
    if (match.route) {
      if (match.route->execution == Execution::worker_pool) {
        const Route* route = match.route;
        // The coroutine suspends while a pool thread runs the handler, so this I/O thread serves
        // other connections. request lives in this frame until the result arrives, so the
        // reference capture holds.
        response = co_await asio::co_spawn(
            workers,
            [route, &request]() -> awaitable<Response> { co_return invoke(*route, request); },
            use_awaitable);
      } else {
        response = invoke(*match.route, request);
      }
    } else if (match.path_known) {
      response = Response::error(405, "method not allowed");
      response.headers.emplace_back("Allow", match.allow);
    } else {
      response = Response::error(404, "not found");
    }

    int status = response.status;
    auto res = to_beast(std::move(response), version, keep_alive);
    // The write gets its own read time-out, which bounds a client that reads the answer slowly.
    lowest.expires_after(options.read_timeout);
    auto [wec, wn] = co_await bhttp::async_write(stream, res, as_tuple);
    log_line(options, request.method, request.path, status, started);
    if (wec || !keep_alive) break;
  }
}

bool Server::Impl::admit(const asio::ip::address& peer) {
  std::lock_guard lock(conns_mutex);
  if (open_connections >= options.max_connections) return false;
  if (!contains(trusted, peer)) {
    auto& count = per_address[peer.to_string()];
    if (count >= options.max_connections_per_address) {
      // operator[] has just created the entry for a new address. With max_connections_per_address
      // 0 it would linger at zero, so it is removed. With 64, the 64th connection raises the count
      // to 64 and the 65th is refused.
      if (count == 0) per_address.erase(peer.to_string());
      return false;
    }
    ++count;
  }
  ++open_connections;
  return true;
}

void Server::Impl::release(const asio::ip::address& peer) {
  std::lock_guard lock(conns_mutex);
  --open_connections;
  // Must undo exactly one admit for the same peer; this trusted check agrees with admit's because
  // trusted is fixed once started.
  if (contains(trusted, peer)) return;
  auto it = per_address.find(peer.to_string());
  if (it != per_address.end() && --it->second == 0) per_address.erase(it);
}

awaitable<void> Server::Impl::serve_plain(tcp::socket socket, Executor executor,
                                          asio::ip::address peer) {
  beast::tcp_stream stream(std::move(socket));
  std::uint64_t id;
  {
    std::lock_guard lock(conns_mutex);
    id = next_conn++;
    // Registered as idle so a shutdown before the first byte can cancel its read.
    conns.emplace(id, Conn{executor, &stream, true});
  }
  co_await serve(stream, id, peer, false);
  {
    std::lock_guard lock(conns_mutex);
    // Erased before stream goes out of scope, so begin_shutdown never reaches a destroyed stream
    // through conns.
    conns.erase(id);
  }
  boost::system::error_code ec;
  stream.socket().shutdown(tcp::socket::shutdown_send, ec);
  release(peer);
}

awaitable<void> Server::Impl::serve_tls(tcp::socket socket, Executor executor,
                                        asio::ip::address peer) {
  beast::ssl_stream<beast::tcp_stream> stream(beast::tcp_stream(std::move(socket)), *tls);
  std::uint64_t id;
  {
    std::lock_guard lock(conns_mutex);
    id = next_conn++;
    conns.emplace(id, Conn{executor, &beast::get_lowest_layer(stream), true});
  }
  // The handshake must finish within the read time-out, or it fails and the connection is released
  // without being served.
  beast::get_lowest_layer(stream).expires_after(options.read_timeout);
  auto [hec] = co_await stream.async_handshake(asio::ssl::stream_base::server, as_tuple);
  if (!hec) {
    co_await serve(stream, id, peer, true);
    // Bounds the TLS close exchange with a client that does not answer.
    beast::get_lowest_layer(stream).expires_after(std::chrono::seconds(2));
    co_await stream.async_shutdown(as_tuple);
  }
  {
    std::lock_guard lock(conns_mutex);
    conns.erase(id);
  }
  // Runs also after a failed handshake, balancing the admit made at accept.
  release(peer);
}

awaitable<void> Server::Impl::accept_loop() {
  while (!stopping) {
    // The socket is accepted directly onto the chosen context; with four contexts, connections go
    // to 0, 1, 2, 3, 0 and so on.
    auto executor = contexts[next_context++ % contexts.size()]->get_executor();
    auto [ec, socket] = co_await acceptor.async_accept(executor, as_tuple);
    if (ec) {
      if (stopping || ec == asio::error::operation_aborted) co_return;
      // E.g. too many open files: keep serving the connections we have and try again shortly
      // instead of spinning on the failing accept.
      asio::steady_timer pause(ioc, std::chrono::milliseconds(100));
      co_await pause.async_wait(as_tuple);
      continue;
    }
    boost::system::error_code peer_ec;
    auto endpoint = socket.remote_endpoint(peer_ec);
    if (peer_ec) continue;  // already gone
    auto peer = plain(endpoint.address());
    // Over a limit the connection is closed at once: holding it unserved would still cost a
    // descriptor, which is what the limit protects.
    if (!admit(peer)) {
      socket.close(peer_ec);
      continue;
    }
    if (tls)
      asio::co_spawn(executor, serve_tls(std::move(socket), executor, peer), asio::detached);
    else
      asio::co_spawn(executor, serve_plain(std::move(socket), executor, peer), asio::detached);
  }
}

void Server::Impl::begin_shutdown() {
  if (stopping.exchange(true)) return;
  // The acceptor is closed on its own executor, where async_accept may be waiting.
  asio::post(acceptor.get_executor(), [this] {
    boost::system::error_code ec;
    acceptor.close(ec);
  });
  std::lock_guard lock(conns_mutex);
  for (auto& [id, conn] : conns) {
    auto* stream = conn.stream;
    auto cid = id;
    // Each cancel runs on the connection's own thread. Idle and membership are checked again there
    // because the connection may have started a request or ended since. Busy connections see
    // stopping after their answer.
    asio::post(conn.executor, [this, stream, cid] {
      std::lock_guard inner(conns_mutex);
      auto it = conns.find(cid);
      if (it != conns.end() && it->second.idle) stream->cancel();
    });
  }
}

Server::Server(ServerOptions options, const Router& router)
    : impl_(std::make_unique<Impl>(std::move(options), router)) {}

Server::~Server() {
  // Joins all threads before Impl is destroyed, since running coroutines refer to it.
  stop();
}

std::string Server::start() {
  auto& d = *impl_;
  d.trusted.clear();
  for (const auto& text : d.options.trusted_proxies) {
    auto address = parse_address(text);
    if (!address) throw std::runtime_error("a trusted proxy is not an IP address: " + text);
    d.trusted.push_back(*address);
  }
  // Either file alone asks for TLS, and then both are required.
  if (d.options.tls_cert_file || d.options.tls_key_file) {
    if (!d.options.tls_cert_file || !d.options.tls_key_file)
      throw std::runtime_error("TLS needs both a certificate and a key file");
    d.tls.emplace(asio::ssl::context::tls_server);
    d.tls->set_options(asio::ssl::context::default_workarounds | asio::ssl::context::no_sslv2 |
                       asio::ssl::context::no_sslv3 | asio::ssl::context::no_tlsv1 |
                       asio::ssl::context::no_tlsv1_1);
    boost::system::error_code ec;
    d.tls->use_certificate_chain_file(*d.options.tls_cert_file, ec);
    if (ec) throw std::runtime_error("cannot load TLS certificate: " + ec.message());
    d.tls->use_private_key_file(*d.options.tls_key_file, asio::ssl::context::pem, ec);
    if (ec) throw std::runtime_error("cannot load TLS key: " + ec.message());
  }
  boost::system::error_code ec;
  auto address = asio::ip::make_address(d.options.host, ec);
  if (ec) {
    // A host name such as localhost: take its first address.
    tcp::resolver resolver(d.ioc);
    auto results = resolver.resolve(d.options.host, std::to_string(d.options.port), ec);
    if (ec || results.empty()) throw std::runtime_error("cannot resolve " + d.options.host);
    address = results.begin()->endpoint().address();
  }
  tcp::endpoint endpoint(address, d.options.port);
  d.acceptor.open(endpoint.protocol(), ec);
  // Lets a restart bind while sockets of an earlier run are still in TIME_WAIT.
  if (!ec) d.acceptor.set_option(asio::socket_base::reuse_address(true), ec);
  if (!ec) d.acceptor.bind(endpoint, ec);
  if (!ec) d.acceptor.listen(asio::socket_base::max_listen_connections, ec);
  if (ec)
    throw std::runtime_error("cannot listen on " + d.options.host + ":" +
                             std::to_string(d.options.port) + ": " + ec.message());
  // Queued before the threads start, so the first context has work from its first run().
  asio::co_spawn(d.ioc, d.accept_loop(), asio::detached);
  // With io_threads 0 on an eight-core machine this gives eight contexts; the first already
  // exists, so the loop adds seven.
  unsigned n = d.options.io_threads ? d.options.io_threads
                                    : std::max(1u, std::thread::hardware_concurrency());
  for (unsigned i = 1; i < n; ++i) d.add_context();
  for (auto& context : d.contexts) {
    auto* c = context.get();
    d.threads.emplace_back([c] { c->run(); });
  }
  d.started = true;
  auto bound = d.acceptor.local_endpoint();
  std::string host = bound.address().to_string();
  // An IPv6 host is bracketed so the port stays separable, as in "[::1]:8787".
  if (bound.address().is_v6()) host = "[" + host + "]";
  return host + ":" + std::to_string(bound.port());
}

std::uint16_t Server::port() const {
  return impl_->acceptor.local_endpoint().port();
}

void Server::handle_signals() {
  auto& d = *impl_;
  // Only the first call installs the handler.
  if (d.signals) return;
  d.signals.emplace(d.ioc, SIGTERM, SIGINT);
  // Only the flag is set here: stop() joins the I/O threads, so it cannot run on one of them.
  d.signals->async_wait([&d](const boost::system::error_code& ec, int) {
    if (ec) return;
    std::lock_guard lock(d.stop_mutex);
    d.stop_requested = true;
    d.stop_cv.notify_all();
  });
}

void Server::wait_for_signal() {
  auto& d = *impl_;
  handle_signals();
  {
    std::unique_lock lock(d.stop_mutex);
    // Also returns when stop() is called from another thread, since stop sets the same flag.
    d.stop_cv.wait(lock, [&d] { return d.stop_requested; });
  }
  stop();
}

void Server::stop() {
  auto& d = *impl_;
  {
    std::lock_guard lock(d.stop_mutex);
    // Set before the started check, so a waiting wait_for_signal wakes even if start never ran.
    d.stop_requested = true;
    d.stop_cv.notify_all();
  }
  if (!d.started || d.joined) return;
  d.begin_shutdown();
  // Requests in progress finish; connections close after their answer. Whatever is still
  // running after the grace period is cut off.
  auto deadline = std::chrono::steady_clock::now() + d.options.shutdown_grace;
  // Polls every 10 ms until every connection has erased itself from conns.
  for (;;) {
    {
      std::lock_guard lock(d.conns_mutex);
      if (d.conns.empty()) break;
    }
    if (std::chrono::steady_clock::now() > deadline) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  // Stopped contexts no longer resume the remaining coroutines. The joins follow, so stop must not
  // be called from an I/O thread.
  for (auto& context : d.contexts) context->stop();
  for (auto& t : d.threads) t.join();
  d.workers.join();
  d.joined = true;
}

}  // namespace http
