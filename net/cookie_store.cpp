/*
 * Creates the libcurl share handle behind a CookieStore. Its lock and unlock callbacks get the
 * Impl as user data and pick the cookie mutex for cookie data and the other mutex for every other
 * kind. init_curl_once runs before curl_share_init. If any setup step fails, create returns the
 * error and the Impl is destroyed, which cleans up the share handle.
 */
#include "net/cookie_store.hpp"

#include "net/cookie_store_impl.hpp"

namespace net {
namespace {

std::mutex& lock_for(CookieStore::Impl& impl, curl_lock_data data) {
  return data == CURL_LOCK_DATA_COOKIE ? impl.cookies : impl.other;
}

void lock(CURL*, curl_lock_data data, curl_lock_access, void* user) {
  lock_for(*static_cast<CookieStore::Impl*>(user), data).lock();
}

void unlock(CURL*, curl_lock_data data, void* user) {
  lock_for(*static_cast<CookieStore::Impl*>(user), data).unlock();
}

}  // namespace

void init_curl_once() {
  static std::once_flag flag;
  std::call_once(flag, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

CookieStore::CookieStore(Key, std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
CookieStore::~CookieStore() = default;

base::Result<std::shared_ptr<CookieStore>, TransportError> CookieStore::create() {
  init_curl_once();
  auto impl = std::make_unique<Impl>();
  impl->share = curl_share_init();
  if (!impl->share) return base::unexpected(TransportError{"Failed to initialise libcurl"});
  Impl* raw = impl.get();
  // The braced list runs all four setopt calls in order before the loop checks them, and the first
  // code that is not OK is reported.
  for (CURLSHcode code : {curl_share_setopt(raw->share, CURLSHOPT_LOCKFUNC, lock),
                          curl_share_setopt(raw->share, CURLSHOPT_UNLOCKFUNC, unlock),
                          curl_share_setopt(raw->share, CURLSHOPT_USERDATA, raw),
                          curl_share_setopt(raw->share, CURLSHOPT_SHARE, CURL_LOCK_DATA_COOKIE)}) {
    if (code != CURLSHE_OK) return base::unexpected(TransportError{curl_share_strerror(code)});
  }
  return std::make_shared<CookieStore>(Key{}, std::move(impl));
}

}  // namespace net
