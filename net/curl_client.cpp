#include "net/curl_client.hpp"

#include "net/cookie_store_impl.hpp"

#include <curl/curl.h>

#include <mutex>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <unordered_map>
#include <vector>

namespace net {
namespace {

// One request on its way: owns every libcurl object the transfer needs until it completes.
struct Transfer {
  Request request;
  Completion done;
  CURL* easy = nullptr;
  CURLU* url = nullptr;
  curl_slist* headers = nullptr;
  std::string body;
  std::vector<Header> response_headers;
  char error[CURL_ERROR_SIZE] = {};

  Transfer(Request r, Completion d) : request(std::move(r)), done(std::move(d)) {}
  Transfer(const Transfer&) = delete;
  Transfer& operator=(const Transfer&) = delete;
  ~Transfer() {
    if (easy) curl_easy_cleanup(easy);
    if (url) curl_url_cleanup(url);
    curl_slist_free_all(headers);
  }

  // libcurl's detailed message when it wrote one ("Failed to connect to ... port ..."),
  // otherwise the generic text of the code.
  std::string describe(CURLcode code) const {
    if (error[0] != '\0') return error;
    return curl_easy_strerror(code);
  }
};

size_t append_body(char* data, size_t size, size_t count, void* user) {
  static_cast<Transfer*>(user)->body.append(data, size * count);
  return size * count;
}

// One header line of the answer. A status line starts a new answer (after a "100 Continue"),
// so only the final answer's fields are kept.
size_t append_header(char* data, size_t size, size_t count, void* user) {
  auto& headers = static_cast<Transfer*>(user)->response_headers;
  std::string_view line(data, size * count);
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
  if (line.starts_with("HTTP/")) {
    headers.clear();
    return size * count;
  }
  auto colon = line.find(':');
  if (colon == std::string_view::npos || colon == 0) return size * count;
  std::string name(line.substr(0, colon));
  for (char& c : name) c = c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
  auto value = line.substr(colon + 1);
  while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.remove_prefix(1);
  while (!value.empty() && (value.back() == ' ' || value.back() == '\t')) value.remove_suffix(1);
  headers.emplace_back(std::move(name), std::string(value));
  return size * count;
}

bool is_token(std::string_view name) {
  if (name.empty()) return false;
  for (unsigned char c : name) {
    bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
              std::string_view("!#$%&'*+-.^_`|~").find(char(c)) != std::string_view::npos;
    if (!ok) return false;
  }
  return true;
}

bool is_field_value(std::string_view value) {
  return value.find_first_of(std::string_view("\r\n\0", 3)) == std::string_view::npos;
}

}  // namespace

struct CurlClient::Impl {
  // First, so that it outlives every easy handle that uses it.
  std::shared_ptr<CookieStore> store;
  CURLSH* share = nullptr;  // the store's
  CURLM* multi = nullptr;
  std::vector<std::string> extra_headers;  // "Name: value", sent with every request

  std::mutex mutex;
  std::vector<std::unique_ptr<Transfer>> incoming;  // guarded by mutex
  bool stopping = false;                            // guarded by mutex

  // Worker thread only.
  std::unordered_map<CURL*, std::unique_ptr<Transfer>> active;
  std::thread worker;

  ~Impl() {
    if (multi) curl_multi_cleanup(multi);
  }

  void run() {
    for (;;) {
      std::vector<std::unique_ptr<Transfer>> batch;
      {
        std::lock_guard lock(mutex);
        batch.swap(incoming);
        if (stopping) {
          for (auto& t : batch) cancel(*t);
          break;
        }
      }
      for (auto& t : batch) start(std::move(t));

      int running = 0;
      curl_multi_perform(multi, &running);
      collect_finished();
      // Woken early by curl_multi_wakeup when a request arrives or the client stops.
      curl_multi_poll(multi, nullptr, 0, 1000, nullptr);
    }
    for (auto& [easy, t] : active) {
      curl_multi_remove_handle(multi, easy);
      cancel(*t);
    }
    active.clear();
  }

  static void cancel(Transfer& t) {
    t.done(base::unexpected(TransportError{"Request cancelled: the HTTP client was shut down"}));
  }

  void start(std::unique_ptr<Transfer> t) {
    if (auto failure = prepare(*t)) {
      t->done(base::unexpected(TransportError{std::move(*failure)}));
      return;
    }
    if (CURLMcode code = curl_multi_add_handle(multi, t->easy); code != CURLM_OK) {
      t->done(base::unexpected(TransportError{curl_multi_strerror(code)}));
      return;
    }
    CURL* easy = t->easy;
    active.emplace(easy, std::move(t));
  }

  // Sets up the easy handle; returns libcurl's description when that is impossible.
  std::optional<std::string> prepare(Transfer& t) {
    t.easy = curl_easy_init();
    t.url = curl_url();
    if (!t.easy || !t.url) return "Out of memory";

    // Through the URL API so that a blank or other character a URL cannot hold is escaped
    // instead of refused; existing %XX escapes are kept as they are.
    if (CURLUcode code = curl_url_set(t.url, CURLUPART_URL, t.request.url.c_str(), CURLU_URLENCODE);
        code != CURLUE_OK) {
      return std::string(curl_url_strerror(code));
    }

    CURL* e = t.easy;
    curl_easy_setopt(e, CURLOPT_CURLU, t.url);
    curl_easy_setopt(e, CURLOPT_PRIVATE, &t);
    curl_easy_setopt(e, CURLOPT_ERRORBUFFER, t.error);
    curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, append_body);
    curl_easy_setopt(e, CURLOPT_WRITEDATA, &t);
    curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, append_header);
    curl_easy_setopt(e, CURLOPT_HEADERDATA, &t);
    // The empty file name switches the cookie engine on without reading anything; the share
    // handle makes the store common to every request of this client (and of every other
    // client given the same store). No COOKIEJAR: never
    // written to disk.
    curl_easy_setopt(e, CURLOPT_SHARE, share);
    curl_easy_setopt(e, CURLOPT_COOKIEFILE, "");

    for (const auto& line : extra_headers) {
      t.headers = curl_slist_append(t.headers, line.c_str());
      if (!t.headers) return "Out of memory";
    }

    const Method method = t.request.method;
    const bool sends_body =
        method == Method::Post || method == Method::Put || t.request.json_body.has_value();
    if (method == Method::Put) curl_easy_setopt(e, CURLOPT_CUSTOMREQUEST, "PUT");
    if (method == Method::Delete) curl_easy_setopt(e, CURLOPT_CUSTOMREQUEST, "DELETE");
    if (sends_body) {
      const char* data = t.request.json_body ? t.request.json_body->c_str() : "";
      const size_t size = t.request.json_body ? t.request.json_body->size() : 0;
      curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(size));
      curl_easy_setopt(e, CURLOPT_POSTFIELDS, data);
      // libcurl would otherwise label a body as a form and, for larger bodies, wait for a
      // "100 Continue" that many servers never send.
      t.headers = curl_slist_append(
          t.headers, t.request.json_body ? "Content-Type: application/json" : "Content-Type:");
      t.headers = curl_slist_append(t.headers, "Expect:");
      if (!t.headers) return "Out of memory";
    }
    if (t.headers) curl_easy_setopt(e, CURLOPT_HTTPHEADER, t.headers);
    return std::nullopt;
  }

  void collect_finished() {
    int left = 0;
    while (CURLMsg* msg = curl_multi_info_read(multi, &left)) {
      if (msg->msg != CURLMSG_DONE) continue;
      CURL* easy = msg->easy_handle;
      const CURLcode result = msg->data.result;
      curl_multi_remove_handle(multi, easy);
      auto node = active.extract(easy);
      if (node.empty()) continue;
      Transfer& t = *node.mapped();
      if (result != CURLE_OK) {
        t.done(base::unexpected(TransportError{t.describe(result)}));
        continue;
      }
      long status = 0;
      curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
      t.done(Response{static_cast<int>(status), std::move(t.body), std::move(t.response_headers)});
    }
  }
};

CurlClient::CurlClient(Key, std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

base::Result<std::unique_ptr<CurlClient>, TransportError> CurlClient::create(
    ClientOptions options) {
  init_curl_once();
  if (!options.store) {
    auto own = CookieStore::create();
    if (!own) return base::unexpected(own.error());
    options.store = std::move(*own);
  }
  auto impl = std::make_unique<Impl>();
  for (const auto& [name, value] : options.headers) {
    if (!is_token(name) || !is_field_value(value)) {
      return base::unexpected(TransportError{"Invalid header: " + name});
    }
    impl->extra_headers.push_back(name + ": " + value);
  }
  impl->share = options.store->impl().share;
  impl->store = std::move(options.store);
  impl->multi = curl_multi_init();
  if (!impl->multi) return base::unexpected(TransportError{"Failed to initialise libcurl"});
  Impl* raw = impl.get();
  try {
    impl->worker = std::thread([raw] { raw->run(); });
  } catch (const std::system_error& e) {
    return base::unexpected(TransportError{e.what()});
  }
  return std::make_unique<CurlClient>(Key{}, std::move(impl));
}

CurlClient::~CurlClient() {
  {
    std::lock_guard lock(impl_->mutex);
    impl_->stopping = true;
  }
  curl_multi_wakeup(impl_->multi);
  impl_->worker.join();
}

void CurlClient::send(Request request, Completion done) {
  {
    std::lock_guard lock(impl_->mutex);
    impl_->incoming.push_back(std::make_unique<Transfer>(std::move(request), std::move(done)));
  }
  curl_multi_wakeup(impl_->multi);
}

}  // namespace net
