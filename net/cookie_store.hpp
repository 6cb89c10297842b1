#pragma once
// A cookie store in memory that several clients may share, each on its own worker thread: what
// one client's answer sets (or deletes) goes out with (or is gone from) the next request of
// every other client holding the same store. Never written to disk.

#include <memory>

#include "base/result.hpp"
#include "net/http.hpp"

namespace net {

class CookieStore {
 public:
  static base::Result<std::shared_ptr<CookieStore>, TransportError> create();
  ~CookieStore();

  CookieStore(const CookieStore&) = delete;
  CookieStore& operator=(const CookieStore&) = delete;

  struct Impl;
  Impl& impl() { return *impl_; }

  // Only create() can make one; public so that create() can use make_shared.
  class Key {
    friend class CookieStore;
    Key() = default;
  };
  CookieStore(Key, std::unique_ptr<Impl> impl);

 private:
  std::unique_ptr<Impl> impl_;
};

}  // namespace net
