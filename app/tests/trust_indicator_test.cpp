// The trust badge: one class per level, the label as tooltip and accessible name, and the label
// written out only when asked.

#include <gtest/gtest.h>

#include "app/src/components/trust_indicator.hpp"
#include "ui/testing/renderer.hpp"

namespace app {
namespace {

using records::TrustLevel;

// Covers six levels; each is rendered twice, with the label flag false and then true, so the bare
// badge and the written-out label are both checked for every listed level.
TEST(TrustIndicator, EachLevelHasItsClassAndLabel) {
  struct Case {
    TrustLevel level;
    const char* cls;
    const char* label;
  };
  const Case cases[] = {
      {TrustLevel::LabelDataOnly, "trust-label-data-only", "Label Only"},
      {TrustLevel::ManufacturerReported, "trust-manufacturer-reported", "Manufacturer"},
      {TrustLevel::UserCreated, "trust-user-created", "User Created"},
      {TrustLevel::IndependentLabVerified, "trust-independent-lab-verified", "Lab Verified"},
      {TrustLevel::DieticianVerified, "trust-dietician-verified", "Dietician Verified"},
      {TrustLevel::QuorvelVerified, "trust-quorvel-verified", "Quorvel Verified"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    ui::testing::Renderer r;
    r.mount(ui::component(&TrustIndicator, TrustIndicatorProps{c.level, false}));
    // The class must equal exactly "trust-indicator " plus the level class, e.g. "trust-indicator
    // trust-user-created"; any extra class fails.
    EXPECT_EQ(r.attr("div.trust-indicator", "class"), std::string("trust-indicator ") + c.cls);
    // With the flag false the container has one child and no span.
    EXPECT_EQ(r.find_all("div.trust-indicator > *").size(), 1u) << "only the badge";
    EXPECT_EQ(r.text("div.trust-indicator-badge"), "");
    EXPECT_EQ(r.attr("div.trust-indicator-badge", "title"), c.label);
    EXPECT_EQ(r.attr("div.trust-indicator-badge", "aria-label"), c.label);
    // Mounting must also add the stylesheet to the head; it is found as a substring of the head
    // HTML.
    EXPECT_NE(r.head_html().find("/assets/styling/trust_indicator.css"), std::string::npos);

    // A fresh renderer, so the span checked below can only come from the labelled mount.
    ui::testing::Renderer labelled;
    labelled.mount(ui::component(&TrustIndicator, TrustIndicatorProps{c.level, true}));
    EXPECT_EQ(labelled.text("div.trust-indicator > span"), c.label);
  }
}

}  // namespace
}  // namespace app
