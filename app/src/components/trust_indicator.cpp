/*
 * Turns a TrustLevel into a CSS class and a short label, and draws the badge from them.
 * trust_class and trust_label each cover all six levels, and a value outside the enum falls back
 * to the user-created class and label. TrustIndicator loads its stylesheet next to the badge and
 * puts the level's class beside trust-indicator on the wrapper. It adds the label as visible text
 * only when show_label is set.
 */
#include "app/src/components/trust_indicator.hpp"

#include <string>

#include "app/src/main/assets.hpp"

namespace app {

std::string_view trust_class(records::TrustLevel level) {
  using T = records::TrustLevel;
  switch (level) {
    case T::LabelDataOnly:
      return "trust-label-data-only";
    case T::ManufacturerReported:
      return "trust-manufacturer-reported";
    case T::UserCreated:
      return "trust-user-created";
    case T::IndependentLabVerified:
      return "trust-independent-lab-verified";
    case T::DieticianVerified:
      return "trust-dietician-verified";
    case T::QuorvelVerified:
      return "trust-quorvel-verified";
  }
  // Reached only for a value outside the six levels; gives the same class as UserCreated.
  return "trust-user-created";
}

std::string_view trust_label(records::TrustLevel level) {
  using T = records::TrustLevel;
  switch (level) {
    case T::LabelDataOnly:
      return "Label Only";
    case T::ManufacturerReported:
      return "Manufacturer";
    case T::UserCreated:
      return "User Created";
    case T::IndependentLabVerified:
      return "Lab Verified";
    case T::DieticianVerified:
      return "Dietician Verified";
    case T::QuorvelVerified:
      return "Quorvel Verified";
  }
  // Same fallback as trust_class: the UserCreated label.
  return "User Created";
}

ui::Node TrustIndicator(const TrustIndicatorProps& p) {
  // Converted once and reused for the tooltip, the aria-label and the optional span.
  std::string label(trust_label(p.level));
  // No label is written next to the badge where it is drawn, so the badge itself carries it:
  // as its tooltip and as its accessible name.
  return ui::fragment(
      ui::stylesheet(std::string(TRUST_INDICATOR_CSS)),
      ui::el("div", ui::cls("trust-indicator " + std::string(trust_class(p.level))),
             ui::el("div", ui::cls("trust-indicator-badge"), ui::attr("role", "img"),
                    ui::attr("title", label), ui::attr("aria-label", label)),
             p.show_label ? ui::el("span", label) : ui::none()));
}

}  // namespace app
