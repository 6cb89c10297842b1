// Raw bytes as one HTTP request: Beast's parser with the service's limits, the request as the
// listener builds it, then the service's routing table and the query parameters and cookies
// its handlers read.

#include <cctype>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

#include "server/fuzz/fuzz_support.hpp"
#include "server/http/server.hpp"

namespace bhttp = boost::beast::http;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const http::ServerOptions limits;
  bhttp::request_parser<bhttp::string_body> parser;
  parser.header_limit(std::uint32_t(limits.header_limit));
  parser.body_limit(limits.body_limit);
  parser.eager(true);
  boost::beast::error_code ec;
  parser.put(boost::asio::buffer(data, size), ec);
  if (ec || !parser.is_done()) return 0;
  auto message = parser.release();

  http::Request request = http::request_for(message.method_string(), message.target());
  for (const auto& field : message) {
    std::string name(field.name_string());
    for (auto& c : name) c = char(std::tolower(static_cast<unsigned char>(c)));
    request.headers.emplace_back(std::move(name), std::string(field.value()));
  }
  request.body = std::move(message.body());
  fuzz::check_route(request);

  for (const char* name : {"q", "current", "ip", "invitation_token", "alpha_interest_id"}) {
    if (auto value = request.query_param(name))
      fuzz::require(value->size() <= request.query.size());
  }
  for (const char* name : {"quorvel_session", "quorvel_visitor"}) {
    if (auto value = request.cookie(name))
      fuzz::require(value->find(';') == std::string_view::npos);
  }
  return 0;
}
