#pragma once
#include <memory>
#include <string>

#include "store.h"

namespace scores {

// One file, created with mode 0600; WAL with synchronous=FULL, so a play is
// on disk before AddPlay returns.
std::unique_ptr<Store> OpenSqliteStore(const std::string& path, const StoreOptions& options);

}  // namespace scores
