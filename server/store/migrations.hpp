#pragma once

#include <span>
#include <string_view>

namespace store {

struct Migration {
  int version;
  std::string_view name;
  std::string_view sql;
};

// The ordered migrations of one SQL dialect ("sqlite").
std::span<const Migration> migrations_for(std::string_view dialect);

}  // namespace store
