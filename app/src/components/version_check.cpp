/*
 * Fetches /version once per mount of VersionCheck and shows a notice when the service reports an
 * app version newer than APP_VERSION. The check task writes latest and update_available, and
 * clears checking on both success and failure. Until it finishes, the component renders a hidden
 * div, and a failed load leaves update_available false. is_newer_version splits both strings on
 * dots and compares the first three numbers in order. "Later" hides the notice by clearing
 * update_available for this mount.
 */
#include "app/src/components/version_check.hpp"

#include <charconv>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/src/main/config.hpp"
#include "app/src/main/hc.hpp"
#include "records/identity.hpp"
#include "records/records.hpp"
#include "ui/runtime.hpp"

namespace app {
namespace {

// Accepts one leading '+', then requires the whole rest to be decimal digits that fit in 32 bits:
// "+3" gives 3, while "3-beta" (parsing stops at '-'), "" and "4294967296" (out of range) give
// none.
std::optional<std::uint32_t> parse_piece(std::string_view piece) {
  if (piece.starts_with('+')) piece.remove_prefix(1);
  if (piece.empty()) return std::nullopt;
  std::uint32_t n = 0;
  auto [end, ec] = std::from_chars(piece.data(), piece.data() + piece.size(), n);
  if (ec != std::errc() || end != piece.data() + piece.size()) return std::nullopt;
  return n;
}

// Skipped pieces shift later numbers left: "1.2.x.3" yields [1, 2, 3] and "1..2" yields [1, 2].
std::vector<std::uint32_t> numbers_of(std::string_view text) {
  std::vector<std::uint32_t> out;
  while (true) {
    auto dot = text.find('.');
    if (auto n = parse_piece(text.substr(0, dot))) out.push_back(*n);
    if (dot == std::string_view::npos) break;
    text.remove_prefix(dot + 1);
  }
  return out;
}

ui::Task<void> check(ui::Signal<bool> update_available, ui::Signal<bool> checking,
                     ui::Signal<std::optional<records::Version>> latest) {
  auto version = co_await load<records::Version>("/version");  // the one path not under /api/
  if (!version) {
    checking.set(false);
    co_return;
  }
  // Compared before the move on the next line, which takes version->app out of the local.
  update_available.set(is_newer_version(version->app, APP_VERSION));
  latest.set(std::move(*version));
  checking.set(false);
}

}  // namespace

bool is_newer_version(std::string_view latest, std::string_view current) {
  auto a = numbers_of(latest);
  auto b = numbers_of(current);
  if (a.size() < 3 || b.size() < 3) return false;
  for (std::size_t i = 0; i < 3; ++i) {
    if (a[i] != b[i]) return a[i] > b[i];
  }
  return false;
}

ui::Node VersionCheck() {
  auto update_available = ui::use_signal(false);
  auto checking = ui::use_signal(true);
  auto latest = ui::use_signal<std::optional<records::Version>>(std::nullopt);
  // The three handles are copied into the task, which writes them when the load finishes.
  ui::use_effect([=] { ui::spawn(check(update_available, checking, latest)); });

  auto version = latest.get();
  // A hidden div while checking, when nothing newer was found, or before a version is stored.
  if (checking.get() || !update_available.get() || !version) {
    return ui::el("div", ui::attr("style", "display: none;"));
  }
  return ui::el(
      "div", ui::cls("update-notification"),
      ui::attr("style",
               "position: fixed; top: 10px; right: 10px; background: var(--yellow); color: "
               "var(--darkest); padding: 1rem; border-radius: 4px; box-shadow: 0 2px 10px "
               "rgba(0,0,0,0.1); z-index: 1000; max-width: 300px;"),
      ui::el("h4", ui::attr("style", "margin: 0 0 0.5rem 0; font-size: 1rem;"),
             "🚀 Update Available"),
      ui::el(
          "p", ui::attr("style", "margin: 0 0 0.5rem 0; font-size: 0.9rem;"),
          "Version " + version->app + " is available (you have " + std::string(APP_VERSION) + ")"),
      ui::el("div", ui::attr("style", "display: flex; gap: 0.5rem;"),
             ui::el("a", ui::cls("btn btn-sm btn-primary"), ui::href(std::string(config::SITE_URL)),
                    ui::attr("target", "_blank"),
                    ui::attr("style", "text-decoration: none; font-size: 0.8rem;"), "Download"),
             ui::el("button", ui::cls("btn btn-sm btn-secondary"),
                    ui::attr("style", "font-size: 0.8rem;"),
                    ui::on_click([=] { update_available.set(false); }), "Later")));
}

}  // namespace app
