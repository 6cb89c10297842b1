#include "app/src/components/service_status.hpp"

#include "app/src/main/hc.hpp"
#include "ui/runtime.hpp"

namespace app {
namespace {

// Asks the service's cheapest question until anything answers; send() clears the flag then.
ui::Task<void> probe_until_reachable(ui::Signal<bool> unreachable) {
  while (unreachable.peek()) {
    co_await ui::sleep(SERVICE_RETRY_INTERVAL);
    if (!unreachable.peek()) co_return;  // another request got through meanwhile
    co_await get("/version");
  }
}

}  // namespace

ui::Node ServiceStatusBanner() {
  auto unreachable = SERVICE_UNREACHABLE();
  ui::use_effect([unreachable] {
    if (unreachable.get()) ui::spawn(probe_until_reachable(unreachable));
  });
  if (!unreachable.get()) return ui::none();
  return ui::el("div", ui::cls("service-banner"), ui::attr("role", "alert"),
                "Cannot reach the Quorvel service — changes are not being saved. Retrying…");
}

}  // namespace app
