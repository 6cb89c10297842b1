#pragma once
// Delivers queued mail. Handlers only enqueue (store/mail_queue.hpp) inside their own
// transaction; the dispatcher thread delivers afterwards and marks what went out, so a failed
// or slow mail server never fails or delays a request, and nothing is lost on a crash.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "server/store/database.hpp"
#include "server/store/mail_queue.hpp"

namespace mail {

class Transport {
 public:
  virtual ~Transport() = default;
  // Throws std::runtime_error when the message could not be handed over.
  virtual void deliver(const store::QueuedMail& message) = 0;
};

// One .eml file per message in a folder (the default: an operator reads or forwards them).
std::unique_ptr<Transport> folder_transport(std::string directory, std::string from);

struct SmtpSettings {
  std::string url;  // smtp://host:587 or smtps://host:465
  std::string from;
  std::optional<std::string> user;
  std::optional<std::string> password;
};
std::unique_ptr<Transport> smtp_transport(SmtpSettings settings);

// The message as RFC 5322 text (CRLF line ends), as written to the folder and sent by SMTP.
std::string format_message(const store::QueuedMail& message, const std::string& from);

// How long a message whose delivery failed waits before the next attempt: `first` after the
// first failure, doubling after each further one, never more than `longest`.
struct RetryPolicy {
  std::chrono::milliseconds first{std::chrono::seconds(30)};
  std::chrono::milliseconds longest{std::chrono::hours(1)};
  std::chrono::milliseconds delay_after(std::int64_t failures) const;
};

class Dispatcher {
 public:
  Dispatcher(store::Database& db, std::unique_ptr<Transport> transport, RetryPolicy retry = {});
  ~Dispatcher();
  // Wake the thread: something was enqueued.
  void notify();
  // Deliver everything pending now, on the calling thread (used by commands and shutdown).
  void deliver_pending();

 private:
  void run();
  store::Database& db_;
  std::unique_ptr<Transport> transport_;
  RetryPolicy retry_;
  std::mutex mutex_;
  std::mutex deliver_mutex_;
  std::condition_variable cv_;
  bool wake_ = false;
  bool stop_ = false;
  std::thread thread_;
};

}  // namespace mail
