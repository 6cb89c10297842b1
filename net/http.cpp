#include "net/http.hpp"

#include "base/http_status.hpp"

namespace net {

std::string_view method_name(Method method) {
  switch (method) {
    case Method::Get:
      return "GET";
    case Method::Post:
      return "POST";
    case Method::Put:
      return "PUT";
    case Method::Delete:
      return "DELETE";
  }
  return "GET";
}

bool is_success(int status) {
  return status >= 200 && status <= 299;
}

bool Response::ok() const {
  return is_success(status);
}

std::string_view reason_phrase(int status) {
  return base::reason_phrase(status);
}

std::string status_text(int status) {
  std::string text = std::to_string(status);
  if (auto phrase = reason_phrase(status); !phrase.empty()) {
    text += ' ';
    text += phrase;
  }
  return text;
}

}  // namespace net
