#pragma once
// The libcurl side of CookieStore, for the client alone.

#include <curl/curl.h>

#include <mutex>

#include "net/cookie_store.hpp"

namespace net {

// curl_global_init once per process, before the first handle; it is not thread-safe itself.
void init_curl_once();

struct CookieStore::Impl {
  CURLSH* share = nullptr;
  // libcurl asks for a lock per kind of shared data; only cookies are shared, and requests of
  // different clients touch them from different threads.
  std::mutex cookies;
  std::mutex other;

  ~Impl() {
    if (share) curl_share_cleanup(share);
  }
};

}  // namespace net
