/*
 * Runs a small HTTP/1.1 server on a free loopback port for tests. One thread accepts connections
 * and starts one thread per connection. That thread reads a single request, records it, passes it
 * to the handler, writes the reply and closes. Recorded requests and connection threads live in
 * State under one mutex, read by received() and the destructor. The destructor sets stopping,
 * wakes the blocked accept with a connection of its own, then joins every thread.
 */
#include "loopback_server.hpp"

#include <boost/asio.hpp>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <mutex>
#include <sstream>
#include <thread>

#include "net/http.hpp"

namespace net::testing {

namespace asio = boost::asio;
using asio::ip::tcp;

struct LoopbackServer::State {
  Handler handler;
  asio::io_context io;
  // Port 0 lets the system pick a free port; port is initialised after acceptor because members
  // initialise in declaration order.
  tcp::acceptor acceptor{io, tcp::endpoint(asio::ip::address_v4::loopback(), 0)};
  unsigned short port = acceptor.local_endpoint().port();
  std::atomic<bool> stopping = false;
  std::thread accepting;

  mutable std::mutex mutex;
  std::vector<Received> received;
  std::vector<std::thread> connections;

  void accept_loop() {
    for (;;) {
      tcp::socket socket(io);
      boost::system::error_code ec;
      acceptor.accept(socket, ec);
      // Checked after accept returns, so the destructor's own connection ends the loop instead of
      // being served.
      if (stopping) return;
      if (ec) continue;
      std::lock_guard lock(mutex);
      // Each connection gets its own thread, kept so the destructor can join it; the lock guards
      // against the destructor swapping the list.
      connections.emplace_back([this, s = std::move(socket)]() mutable { serve(std::move(s)); });
    }
  }

  void serve(tcp::socket socket) {
    boost::system::error_code ec;
    asio::streambuf buffer;
    // Reads up to the blank line that ends the head; the streambuf may already hold part of the
    // body past it.
    const std::size_t head_size = asio::read_until(socket, buffer, "\r\n\r\n", ec);
    if (ec) return;
    std::string head(asio::buffers_begin(buffer.data()),
                     asio::buffers_begin(buffer.data()) + static_cast<long>(head_size));
    buffer.consume(head_size);

    Received request;
    std::istringstream lines(head);
    std::string line;
    std::getline(lines, line);
    std::istringstream request_line(line);
    request_line >> request.method >> request.target;
    // getline splits on \n, so each header line keeps a trailing \r and the blank line is just
    // "\r". Names are lowercased, and a repeated name keeps its last value.
    while (std::getline(lines, line) && line != "\r") {
      auto colon = line.find(':');
      if (colon == std::string::npos) continue;
      std::string name = line.substr(0, colon);
      std::transform(name.begin(), name.end(), name.begin(),
                     [](unsigned char c) { return std::tolower(c); });
      std::string value = line.substr(colon + 1);
      value.erase(0, value.find_first_not_of(' '));
      if (!value.empty() && value.back() == '\r') value.pop_back();
      request.headers[name] = value;
    }
    // Without Content-Length the body is taken as empty.
    const std::size_t length = request.headers.contains("content-length")
                                   ? std::stoul(request.header("content-length"))
                                   : 0;
    // Reads only the part of the body that the head read did not already buffer.
    if (buffer.size() < length)
      asio::read(socket, buffer, asio::transfer_exactly(length - buffer.size()), ec);
    request.body.assign(asio::buffers_begin(buffer.data()),
                        asio::buffers_begin(buffer.data()) + static_cast<long>(length));

    // The handler runs on the connection thread and may block; the request is recorded only after
    // the handler returns.
    Reply reply = handler(request);
    {
      std::lock_guard lock(mutex);
      received.push_back(request);
    }
    std::ostringstream out;
    out << "HTTP/1.1 " << status_text(reply.status) << "\r\n";
    for (const auto& [name, value] : reply.headers) out << name << ": " << value << "\r\n";
    // 204 and 304 answers get no Content-Length; Connection: close ends each exchange after one
    // request.
    if (reply.status != 204 && reply.status != 304) {
      out << "Content-Length: " << reply.body.size() << "\r\n";
    }
    out << "Connection: close\r\n\r\n" << reply.body;
    asio::write(socket, asio::buffer(out.str()), ec);
    socket.shutdown(tcp::socket::shutdown_both, ec);
  }
};

LoopbackServer::LoopbackServer(Handler handler) : state_(std::make_unique<State>()) {
  state_->handler = std::move(handler);
  state_->accepting = std::thread([s = state_.get()] { s->accept_loop(); });
}

LoopbackServer::~LoopbackServer() {
  state_->stopping = true;
  // Unblock the accepting thread with one last connection of our own.
  {
    asio::io_context io;
    tcp::socket poke(io);
    boost::system::error_code ec;
    poke.connect(tcp::endpoint(asio::ip::address_v4::loopback(), state_->port), ec);
  }
  state_->accepting.join();
  std::vector<std::thread> connections;
  {
    std::lock_guard lock(state_->mutex);
    connections.swap(state_->connections);
  }
  for (auto& t : connections) t.join();
}

unsigned short LoopbackServer::port() const {
  return state_->port;
}

std::string LoopbackServer::url(const std::string& path) const {
  return "http://127.0.0.1:" + std::to_string(state_->port) + path;
}

std::vector<Received> LoopbackServer::received() const {
  std::lock_guard lock(state_->mutex);
  return state_->received;
}

// Binds a free port and returns it; the acceptor closes when the function returns, so nothing
// listens on that port.
unsigned short LoopbackServer::closed_port() {
  asio::io_context io;
  tcp::acceptor acceptor(io, tcp::endpoint(asio::ip::address_v4::loopback(), 0));
  return acceptor.local_endpoint().port();
}

}  // namespace net::testing
