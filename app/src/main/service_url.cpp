/*
 * Joins the build-time service origin with a request path; a compile-time check requires the
 * origin to have no trailing slash.
 */
#include "app/src/main/service_url.hpp"

#include "app/src/main/config.hpp"

namespace app {

static_assert(!config::SERVICE_URL.empty() && !config::SERVICE_URL.ends_with('/'),
              "the service origin is joined with paths that begin with '/'");

std::string service_url(std::string_view path) {
  std::string url(config::SERVICE_URL);
  url += path;
  return url;
}

}  // namespace app
