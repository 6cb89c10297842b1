/*
 * Turns queued mail records into plain-text messages and hands them to a Transport. One transport
 * writes each message as a file into a folder; the other sends it over SMTP with libcurl. A
 * Dispatcher starts its own thread on construction, which wakes on notify(), on stop or when the
 * next message falls due. Each time, it delivers every due batch from the database and records
 * each message as sent, or as failed with a later due time from RetryPolicy.
 */
#include "server/mail/mailer.hpp"

#include <curl/curl.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <stdexcept>

namespace mail {

namespace {

// Header values must never carry a line break: that would let text smuggle in headers.
std::string header_value(std::string_view s) {
  // For example "Hi\r\nBcc: x" becomes "HiBcc: x".
  std::string out;
  for (char c : s)
    if (c != '\r' && c != '\n') out += c;
  return out;
}

// "<address>", built by appending: GCC 12 at -O3 reports a false -Wrestrict on
// "literal" + std::string temporaries.
std::string angle(std::string_view address) {
  std::string out;
  out.reserve(address.size() + 2);
  out += '<';
  out += header_value(address);
  out += '>';
  return out;
}

std::string rfc5322_date() {
  std::time_t t = std::time(nullptr);
  std::tm tm{};
  gmtime_r(&t, &tm);
  char buf[64];
  std::strftime(buf, sizeof buf, "%a, %d %b %Y %H:%M:%S +0000", &tm);
  return buf;
}

std::string domain_of(const std::string& address) {
  auto at = address.rfind('@');
  // Takes the text after the last '@'; without one, the Message-ID falls back to localhost.
  return at == std::string::npos ? "localhost" : address.substr(at + 1);
}

class FolderTransport final : public Transport {
 public:
  FolderTransport(std::string dir, std::string from)
      : dir_(std::move(dir)), from_(std::move(from)) {
    std::filesystem::create_directories(dir_);
  }
  void deliver(const store::QueuedMail& m) override {
    std::string text = format_message(m, from_);
    char stamp[32];
    std::time_t t = std::time(nullptr);
    std::tm tm{};
    gmtime_r(&t, &tm);
    std::strftime(stamp, sizeof stamp, "%Y%m%dT%H%M%SZ", &tm);
    auto name = std::string(stamp) + "-" + std::to_string(m.id) + ".eml";
    auto final_path = std::filesystem::path(dir_) / name;
    // The leading dot and the rename below mean a reader of the folder sees only complete files
    // under their final names.
    auto temp_path = std::filesystem::path(dir_) / ("." + name + ".tmp");
    // Reset codes are secrets: only the operator's account may read the files.
    int fd = ::open(temp_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (fd < 0) throw std::runtime_error("cannot write " + temp_path.string());
    std::size_t done = 0;
    // write may store only part of the text; the loop resumes at the offset until everything is
    // written.
    while (done < text.size()) {
      auto n = ::write(fd, text.data() + done, text.size() - done);
      if (n <= 0) {
        ::close(fd);
        throw std::runtime_error("cannot write " + temp_path.string());
      }
      done += std::size_t(n);
    }
    ::fsync(fd);
    ::close(fd);
    // Comes after fsync, so the file's contents are on disk before its final name appears.
    std::filesystem::rename(temp_path, final_path);
  }

 private:
  std::string dir_;
  std::string from_;
};

struct Upload {
  const std::string* text;
  std::size_t offset = 0;
};

std::size_t read_upload(char* buffer, std::size_t size, std::size_t count, void* user) {
  auto* u = static_cast<Upload*>(user);
  // Copies at most size*count bytes per call; returning 0 at the end of the text ends the upload.
  std::size_t n = std::min(size * count, u->text->size() - u->offset);
  std::memcpy(buffer, u->text->data() + u->offset, n);
  u->offset += n;
  return n;
}

class SmtpTransport final : public Transport {
 public:
  explicit SmtpTransport(SmtpSettings s) : s_(std::move(s)) {}
  void deliver(const store::QueuedMail& m) override {
    std::string text = format_message(m, s_.from);
    CURL* curl = curl_easy_init();
    if (!curl) throw std::runtime_error("cannot create a mail connection");
    Upload upload{&text};
    curl_slist* rcpt = curl_slist_append(nullptr, angle(m.recipient).c_str());
    curl_easy_setopt(curl, CURLOPT_URL, s_.url.c_str());
    const std::string from = angle(s_.from);
    curl_easy_setopt(curl, CURLOPT_MAIL_FROM, from.c_str());
    curl_easy_setopt(curl, CURLOPT_MAIL_RCPT, rcpt);
    curl_easy_setopt(curl, CURLOPT_READFUNCTION, read_upload);
    curl_easy_setopt(curl, CURLOPT_READDATA, &upload);
    curl_easy_setopt(curl, CURLOPT_UPLOAD, 1L);
    // Uses STARTTLS when the server offers it and continues without it otherwise.
    curl_easy_setopt(curl, CURLOPT_USE_SSL, long(CURLUSESSL_TRY));
    curl_easy_setopt(curl, CURLOPT_TIMEOUT, 60L);
    if (s_.user) curl_easy_setopt(curl, CURLOPT_USERNAME, s_.user->c_str());
    if (s_.password) curl_easy_setopt(curl, CURLOPT_PASSWORD, s_.password->c_str());
    CURLcode rc = curl_easy_perform(curl);
    // Freed before the error is thrown; the curl error text becomes the failure reason stored for
    // the message.
    curl_slist_free_all(rcpt);
    curl_easy_cleanup(curl);
    if (rc != CURLE_OK) throw std::runtime_error(curl_easy_strerror(rc));
  }

 private:
  SmtpSettings s_;
};

}  // namespace

std::string format_message(const store::QueuedMail& m, const std::string& from) {
  std::string body;
  // Normalise line ends to CRLF.
  for (std::size_t i = 0; i < m.body.size(); ++i) {
    char c = m.body[i];
    // A CR is dropped and LF becomes CRLF, so "a\r\nb" and "a\nb" both yield "a\r\nb".
    if (c == '\r') continue;
    if (c == '\n')
      body += "\r\n";
    else
      body += c;
  }
  std::string out;
  out += "From: Quorvel <" + header_value(from) + ">\r\n";
  out += "To: <" + header_value(m.recipient) + ">\r\n";
  out += "Subject: " + header_value(m.subject) + "\r\n";
  out += "Date: " + rfc5322_date() + "\r\n";
  // Unique per message id and second of formatting; the domain comes from the sender address.
  out += "Message-ID: <quorvel-" + std::to_string(m.id) + "-" + std::to_string(std::time(nullptr)) +
         "@" + header_value(domain_of(from)) + ">\r\n";
  out += "MIME-Version: 1.0\r\n";
  out += "Content-Type: text/plain; charset=utf-8\r\n";
  out += "Content-Transfer-Encoding: 8bit\r\n\r\n";
  out += body;
  if (!body.ends_with("\r\n")) out += "\r\n";
  return out;
}

std::unique_ptr<Transport> folder_transport(std::string directory, std::string from) {
  return std::make_unique<FolderTransport>(std::move(directory), std::move(from));
}

std::unique_ptr<Transport> smtp_transport(SmtpSettings settings) {
  return std::make_unique<SmtpTransport>(std::move(settings));
}

std::chrono::milliseconds RetryPolicy::delay_after(std::int64_t failures) const {
  auto delay = first;
  // Doubles first once per failure after the first and stops at longest, so large counts cannot
  // overflow. With first 30 s and longest 10 min, failures 1, 2, 3 give 30, 60 and 120 s, and 6
  // gives 600 s instead of 960.
  for (std::int64_t i = 1; i < failures && delay < longest; ++i) delay *= 2;
  return std::min(delay, longest);
}

// The thread starts inside the initialiser list and uses db_, transport_ and retry_ at once.
Dispatcher::Dispatcher(store::Database& db, std::unique_ptr<Transport> transport, RetryPolicy retry)
    : db_(db), transport_(std::move(transport)), retry_(retry), thread_([this] { run(); }) {}

Dispatcher::~Dispatcher() {
  {
    std::lock_guard lock(mutex_);
    stop_ = true;
  }
  cv_.notify_all();
  thread_.join();
}

void Dispatcher::notify() {
  {
    std::lock_guard lock(mutex_);
    // A flag rather than a bare notification, so a notify while the thread is delivering is not
    // lost.
    wake_ = true;
  }
  cv_.notify_all();
}

namespace {

std::int64_t now_ms() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

}  // namespace

void Dispatcher::deliver_pending() {
  // Serialises passes, so two callers cannot send the same batch twice.
  std::lock_guard guard(deliver_mutex_);
  auto& c = db_.connection();
  for (;;) {
    // A failed message gets a later due time, so it drops out of the next batch.
    auto batch = store::unsent_mail(c, 50, now_ms());
    if (batch.empty()) return;
    for (const auto& m : batch) {
      try {
        transport_->deliver(m);
        store::mark_mail_sent(c, m.id);
      } catch (const std::exception& e) {
        auto failures = m.attempts + 1;
        auto delay = retry_.delay_after(failures);
        store::mark_mail_failed(c, m.id, e.what(), now_ms() + delay.count());
        if (failures >= store::max_mail_attempts)
          std::fprintf(stderr,
                       "mail %lld to %s not delivered: %s; giving up after %lld attempts (it "
                       "stays in outgoing_mail)\n",
                       (long long)m.id, m.recipient.c_str(), e.what(), (long long)failures);
        else
          std::fprintf(stderr,
                       "mail %lld to %s not delivered (attempt %lld): %s; next attempt in %lld "
                       "ms\n",
                       (long long)m.id, m.recipient.c_str(), (long long)failures, e.what(),
                       (long long)delay.count());
      }
    }
  }
}

void Dispatcher::run() {
  std::unique_lock lock(mutex_);
  // Zero, so the first pass runs at once and sends what was queued before start.
  auto wait = std::chrono::milliseconds(0);
  for (;;) {
    cv_.wait_for(lock, wait, [this] { return wake_ || stop_; });
    // Cleared before delivering, so a notify during the pass triggers another one.
    wake_ = false;
    // Read before the pass, so a stop returns only after one final delivery.
    bool last = stop_;
    lock.unlock();
    // Another process (an administration command) may queue mail too: look again at least
    // once a minute even when nothing here is due.
    wait = std::chrono::minutes(1);
    try {
      deliver_pending();  // also on stop: what was enqueued before shutdown still goes out
      // A due time in the past gives 1 ms rather than a zero or negative wait; due in 5 s gives
      // 5000 ms; due in two minutes gives the one-minute cap.
      if (auto due = store::next_mail_due(db_.connection()))
        wait = std::clamp(std::chrono::milliseconds(*due - now_ms()), std::chrono::milliseconds(1),
                          wait);
    } catch (const std::exception& e) {
      // The error is logged and the loop still waits at most a minute before trying again.
      std::fprintf(stderr, "mail delivery: %s\n", e.what());
    }
    lock.lock();
    if (last) return;
  }
}

}  // namespace mail
