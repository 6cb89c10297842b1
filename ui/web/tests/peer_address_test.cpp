// The browser host tells each instance which address its browser connects from.

#include <gtest/gtest.h>

#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/websocket.hpp>
#include <chrono>
#include <future>
#include <string>
#include <thread>

#include "ui/runtime.hpp"
#include "ui/web/server.hpp"

namespace {

namespace asio = boost::asio;
namespace websocket = boost::beast::websocket;
using tcp = asio::ip::tcp;
using namespace std::chrono_literals;

TEST(PeerAddress, EachInstanceKnowsItsBrowsersAddress) {
  std::promise<std::string> seen;
  ui::web::ServerOptions options;
  options.listen = {"127.0.0.1", 0};
  // The mount callback runs on the connection's own thread, so the promise carries the address
  // back to the test thread.
  options.mount = [&](ui::Runtime&, std::string_view, const ui::web::Connection& connection) {
    seen.set_value(connection.peer_address);
  };
  auto bound = ui::web::Server::bind(std::move(options));
  ASSERT_TRUE(bound) << bound.error();
  auto& server = **bound;
  // run() blocks until stop(), so the server has to serve on a thread of its own.
  std::thread serving([&] { server.run(); });

  // The browser connects from 127.0.0.2 (any loopback address will do), not the host's own.
  auto url = server.url();  // http://127.0.0.1:PORT/
  // The port follows the URL's last colon; stoi stops at the trailing slash.
  auto port = std::stoi(url.substr(url.rfind(':') + 1));
  asio::io_context ioc;
  tcp::socket socket(ioc);
  socket.open(tcp::v4());
  socket.bind({asio::ip::make_address("127.0.0.2"), 0});
  socket.connect({asio::ip::make_address("127.0.0.1"), static_cast<unsigned short>(port)});
  websocket::stream<tcp::socket> ws(std::move(socket));
  // The Host named in the handshake matches the listen address, since requests naming any other
  // Host are refused.
  ws.handshake("127.0.0.1:" + std::to_string(port), "/ws");
  ws.write(asio::buffer(std::string(R"({"type":"ready","path":"/"})")));

  auto address = seen.get_future();
  // The wait is capped at 10 seconds so that a mount which never happens fails the test instead of
  // hanging it.
  ASSERT_EQ(address.wait_for(10s), std::future_status::ready);
  EXPECT_EQ(address.get(), "127.0.0.2");

  boost::beast::error_code ec;
  // Closing through the error_code overload keeps a failed close from throwing before stop() and
  // join() are reached.
  ws.close(websocket::close_code::normal, ec);
  server.stop();
  serving.join();
}

}  // namespace
