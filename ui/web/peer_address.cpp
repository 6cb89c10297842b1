/*
 * Defines the peer address global, whose initial value is an empty string.
 */
#include "ui/web/peer_address.hpp"

namespace ui::web {

const ui::Global<std::string> PEER_ADDRESS([] { return std::string(); });

}  // namespace ui::web
