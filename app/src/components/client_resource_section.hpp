#pragma once
// The titled section of the client page: a header with a create button, an optional create
// form, and one of loading, error, empty or list content. It keeps no state: the owner decides
// when the form is open.

#include <optional>
#include <string>

#include "ui/callback.hpp"
#include "ui/node.hpp"

namespace app {

struct ClientResourceSectionProps {
  std::string title;
  bool loading = false;
  std::optional<std::string> error;
  bool show_create_form = false;
  std::string create_button_text;
  ui::Callback<void()> on_create_click;
  std::optional<ui::Node> create_form;
  std::optional<ui::Node> list_content;
  std::optional<std::string> empty_message;
  bool is_empty = false;
  friend bool operator==(const ClientResourceSectionProps&,
                         const ClientResourceSectionProps&) = default;
};

ui::Node ClientResourceSection(const ClientResourceSectionProps& props);

}  // namespace app
