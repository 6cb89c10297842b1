#pragma once

#include <nlohmann/json.hpp>

namespace records {

// A JSON value of any shape carried through unchanged (a food's `data`). Objects keep their
// keys in the order received, so a value written back reads as the service sent it.
using JsonValue = nlohmann::ordered_json;

}  // namespace records
