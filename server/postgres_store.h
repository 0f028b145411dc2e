#pragma once
#include <memory>
#include <string>

#include "store.h"

namespace scores {

// A pool of libpq connections to the primary, and another to a read replica
// when the options name one.
std::unique_ptr<Store> OpenPostgresStore(const std::string& url, const StoreOptions& options);

}  // namespace scores
