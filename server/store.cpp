#include "store.h"

#include "postgres_store.h"
#include "sqlite_store.h"

namespace scores {

std::unique_ptr<Store> OpenStore(const std::string& url, const StoreOptions& options) {
    if (url.rfind("sqlite:", 0) == 0) return OpenSqliteStore(url.substr(7), options);
    if (url.rfind("postgresql://", 0) == 0 || url.rfind("postgres://", 0) == 0) {
        return OpenPostgresStore(url, options);
    }
    throw StoreError("the store address must start with sqlite: or postgresql://");
}

}  // namespace scores
