/*
 * Picks the storage backend from the address's scheme, and names the order a scan's sort keys ask
 * for so that a store can tell an indexed order from one it must sort.
 */
#include "store.h"

#include <algorithm>

#include "postgres_store.h"
#include "sqlite_store.h"

namespace scores {

ListOrder OrderOf(const std::vector<SortKey>& keys) {
    auto is = [&](std::initializer_list<SortKey> want) {
        // The four-iterator form compares lengths too, so score alone, {1, true}, is kOther and
        // not a partial match for kScore.
        return std::equal(keys.begin(), keys.end(), want.begin(), want.end(),
                          [](SortKey a, SortKey b) {
                              return a.value == b.value && a.descending == b.descending;
                          });
    };
    if (keys.empty()) return ListOrder::kNewest;
    if (is({{1, true}, {2, false}, {3, true}})) return ListOrder::kScore;
    if (is({{2, false}, {3, true}})) return ListOrder::kTime;
    return ListOrder::kOther;
}

std::unique_ptr<Store> OpenStore(const std::string& url, const StoreOptions& options) {
    // Only the path goes on, without the 7 characters of "sqlite:"; PostgreSQL gets its address
    // whole.
    if (url.rfind("sqlite:", 0) == 0) return OpenSqliteStore(url.substr(7), options);
    if (url.rfind("postgresql://", 0) == 0 || url.rfind("postgres://", 0) == 0) {
        return OpenPostgresStore(url, options);
    }
    throw StoreError("the store address must start with sqlite: or postgresql://");
}

}  // namespace scores
