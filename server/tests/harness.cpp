/*
 * Runs the real server application on a loopback port, with its database and mail outbox in a
 * fresh temporary directory, and drives it over HTTP through libcurl. Server builds the App
 * options, starts the app and records the base URL. client() hands that URL to a Client, which
 * carries the session cookie and other cookies between requests by reading each reply's Set-Cookie
 * headers.
 */
#include "server/tests/harness.hpp"

#include <curl/curl.h>
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <random>
#include <sstream>
#include <thread>

#include "server/auth/crypto.hpp"
#include "server/store/users.hpp"

namespace test {

// Returns the first match in a linear search. Names are lower-cased when stored, so the argument
// must be lower case. A missing header gives the same empty string as an empty value.
std::string Reply::header(const std::string& lower_name) const {
  for (const auto& [k, v] : headers)
    if (k == lower_name) return v;
  return {};
}

// Two random_device draws go into the folder name so that separate test runs get distinct folders.
TempDir::TempDir() {
  std::random_device rd;
  path_ = std::filesystem::temp_directory_path() /
          ("quorvel-server-test-" + std::to_string(rd()) + std::to_string(rd()));
  std::filesystem::create_directories(path_);
}

TempDir::~TempDir() {
  std::error_code ec;
  // The error_code overload keeps a failed removal from throwing out of the destructor.
  std::filesystem::remove_all(path_, ec);
}

namespace {

// Any return value other than size * n makes libcurl abort the transfer, so the full count is
// reported after appending.
std::size_t on_body(char* data, std::size_t size, std::size_t n, void* user) {
  static_cast<std::string*>(user)->append(data, size * n);
  return size * n;
}

// Called once for each raw header line, including the status line and the blank closing line.
// Lines without a colon are skipped, so "Set-Cookie: a=1\r\n" is stored as name "set-cookie" with
// value "a=1".
std::size_t on_header(char* data, std::size_t size, std::size_t n, void* user) {
  auto* reply = static_cast<Reply*>(user);
  std::string line(data, size * n);
  auto colon = line.find(':');
  if (colon != std::string::npos) {
    std::string name = line.substr(0, colon);
    for (auto& c : name) c = char(std::tolower(static_cast<unsigned char>(c)));
    std::string value = line.substr(colon + 1);
    while (!value.empty() && (value.front() == ' ')) value.erase(0, 1);
    while (!value.empty() && (value.back() == '\r' || value.back() == '\n')) value.pop_back();
    if (name == "set-cookie") reply->set_cookies.push_back(value);
    reply->headers.emplace_back(name, value);
  }
  return size * n;
}

}  // namespace

Reply Client::request(const std::string& method, const std::string& target,
                      const std::optional<std::string>& body) {
  Reply reply;
  CURL* curl = curl_easy_init();
  std::string url = base_ + target;
  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, method.c_str());
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, on_body);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &reply.body);
  curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, on_header);
  curl_easy_setopt(curl, CURLOPT_HEADERDATA, &reply);
  curl_easy_setopt(curl, CURLOPT_TIMEOUT, 30L);
  if (accept_any_certificate) {
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 0L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 0L);
  }
  curl_slist* headers = curl_slist_append(nullptr, "Content-Type: application/json");
  // The empty Expect: line stops libcurl from adding its 100-continue header to POST bodies.
  headers = curl_slist_append(headers, "Expect:");
  for (const auto& line : extra_headers) headers = curl_slist_append(headers, line.c_str());
  curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
  if (body) {
    // Giving the size explicitly makes libcurl send the body by length, so a body containing NUL
    // bytes goes out whole.
    curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body->data());
    curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(body->size()));
  }
  std::string cookie_text;
  // With cookie "abc" and other_cookies {x: 1}, this builds "quorvel_session=abc; x=1".
  if (cookie) cookie_text = "quorvel_session=" + *cookie;
  for (const auto& [name, value] : other_cookies)
    cookie_text += (cookie_text.empty() ? "" : "; ") + name + "=" + value;
  if (!cookie_text.empty()) curl_easy_setopt(curl, CURLOPT_COOKIE, cookie_text.c_str());
  CURLcode rc = curl_easy_perform(curl);
  // A transport failure is recorded without stopping the test, and the reply is still returned.
  if (rc != CURLE_OK) ADD_FAILURE() << method << " " << target << ": " << curl_easy_strerror(rc);
  curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &reply.status);
  curl_slist_free_all(headers);
  curl_easy_cleanup(curl);
  for (const auto& c : reply.set_cookies) {
    if (!c.starts_with("quorvel_session=")) {
      // For a non-session cookie such as "theme=dark; Path=/", eq is 5 and end is 10, so
      // theme=dark is stored. Without a ';', end is npos and the rest of the line becomes the
      // value.
      auto eq = c.find('=');
      auto end = c.find(';');
      if (eq != std::string::npos && eq < end)
        other_cookies[c.substr(0, eq)] = c.substr(eq + 1, end - eq - 1);
      continue;
    }
    // 16 is the length of "quorvel_session=". An empty value clears the client's session.
    auto value = c.substr(16, c.find(';') - 16);
    if (value.empty())
      cookie.reset();
    else
      cookie = value;
  }
  return reply;
}

void Client::login(const std::string& email, const std::string& password) {
  auto r = post("/api/auth/login", "{\"email\":" + json_string(email) +
                                       ",\"pwd_clear\":" + json_string(password) + "}");
  // A fatal assertion here returns only from login, not from the calling test.
  ASSERT_EQ(r.status, 200) << r.body;
}

Server::Server(ServerOptions options) {
  server::Options o;
  o.http.host = "127.0.0.1";
  // Port 0 lets the system pick a free port. start() returns the address that base is built from,
  // and the scheme depends on whether a certificate file was given.
  o.http.port = 0;
  o.http.io_threads = 2;
  o.http.body_limit = options.body_limit;
  o.http.log_requests = false;
  o.http.shutdown_grace = std::chrono::milliseconds(2000);
  o.http.read_timeout = options.read_timeout;
  o.http.idle_timeout = options.idle_timeout;
  o.http.max_connections = options.max_connections;
  o.http.max_connections_per_address = options.max_connections_per_address;
  o.http.trusted_proxies = options.trusted_proxies;
  o.http.tls_cert_file = options.tls_cert_file;
  o.http.tls_key_file = options.tls_key_file;
  // dir is declared before app, so these paths exist before the app starts and are removed only
  // after it is destroyed.
  o.database_url = "sqlite:" + (dir.path() / "quorvel.db").string();
  o.outbox_dir = (dir.path() / "outbox").string();
  o.settings.password_cost = auth::PasswordCost::minimum();
  o.settings.open_registration = options.open_registration;
  o.settings.app_version = "9.8.7";
  o.settings.clock = options.clock;
  o.smtp = options.smtp;
  o.mail_retry = options.mail_retry;
  app = std::make_unique<server::App>(o);
  base = (options.tls_cert_file ? "https://" : "http://") + app->start();
}

Server::~Server() {
  app->stop();
}

std::int64_t Server::add_user(const std::string& email, const std::string& password) {
  records::UserForCreate u;
  u.email = email;
  u.pwd_clear = password;
  // Writes the account straight into the database, so it works even with open registration off.
  return store::insert_user(db(), u, auth::hash_password(password, auth::PasswordCost::minimum()));
}

Client Server::client() const {
  Client c(base);
  // The test certificate is self-signed, so HTTPS clients skip verification.
  c.accept_any_certificate = base.starts_with("https");
  return c;
}

Client Server::user_client(const std::string& email, const std::string& password) {
  add_user(email, password);
  auto c = client();
  c.login(email, password);
  return c;
}

std::vector<std::string> Server::outbox(std::size_t expected) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
  for (;;) {
    std::vector<std::string> mails;
    auto folder = dir.path() / "outbox";
    if (std::filesystem::exists(folder))
      for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        if (entry.path().extension() != ".eml") continue;
        std::ifstream in(entry.path());
        std::stringstream ss;
        ss << in.rdbuf();
        mails.push_back(ss.str());
      }
    // Rescans every 20 ms until there are at least expected files or two seconds have passed. With
    // expected at 0, the first scan returns.
    if (mails.size() >= expected || std::chrono::steady_clock::now() > deadline) return mails;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

std::string json_string(const std::string& text) {
  std::string out = "\"";
  for (char c : text) {
    // Only quotes and backslashes are escaped: a"b becomes "a\"b", including the surrounding
    // quotes.
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + "\"";
}

}  // namespace test
