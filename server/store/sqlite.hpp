#pragma once

#include <memory>
#include <string>

#include "server/store/database.hpp"

namespace store {

// WAL journal, synchronous FULL, foreign keys on, a busy time-out; one connection per thread.
std::unique_ptr<Database> make_sqlite_database(std::string path);

}  // namespace store
