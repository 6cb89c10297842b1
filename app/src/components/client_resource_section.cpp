/*
 * Renders the section from its props alone. `content` picks one body in a fixed order: loading,
 * then error, then empty, then the list. `ClientResourceSection` puts that body under a header
 * whose single button both opens and cancels the create form.
 */
#include "app/src/components/client_resource_section.hpp"

#include <algorithm>
#include <cctype>

namespace app {
namespace {

std::string lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

ui::Node content(const ClientResourceSectionProps& p) {
  if (p.loading) return ui::el("div", ui::cls("resource-loading"), "Loading...");
  if (p.error)
    return ui::el("div", ui::cls("resource-error"), ui::attr("role", "alert"),
                  "Error: " + *p.error);
  if (p.is_empty) {
    return ui::el("div", ui::cls("resource-empty"),
                  p.empty_message ? *p.empty_message : "No " + lower(p.title) + " found.");
  }
  return ui::el("div", ui::cls("resource-list"), p.list_content.value_or(ui::none()));
}

}  // namespace

ui::Node ClientResourceSection(const ClientResourceSectionProps& p) {
  auto on_create_click = p.on_create_click;
  ui::Node form_slot = ui::none();
  // The form appears only when it is both requested and supplied. A request without a form leaves
  // the slot empty, while the button still reads Cancel.
  if (p.show_create_form && p.create_form) {
    form_slot = ui::el("div", ui::cls("resource-create-form"), *p.create_form);
  }
  return ui::el(
      "div", ui::cls("client-resource-section"),
      ui::el("div", ui::cls("resource-header"), ui::el("h2", ui::cls("resource-title"), p.title),
             ui::el("button", ui::cls("btn btn-primary btn-sm"), ui::on_click([on_create_click] {
                      if (on_create_click) on_create_click();
                    }),
                    p.show_create_form ? std::string("Cancel") : p.create_button_text)),
      std::move(form_slot), ui::el("div", ui::cls("resource-content"), content(p)));
}

}  // namespace app
