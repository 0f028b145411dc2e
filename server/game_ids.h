#pragma once
// The row id of each game key, remembered once found: a game's row never
// changes, and every play and list needs it.
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>

namespace scores {

class GameIds {
  public:
    // The id of `gameKey`; on first use `lookup` finds it in the store (nullopt
    // when the store has no such game, which is not remembered).
    template <class Lookup>
    std::optional<int64_t> Get(const std::string& gameKey, Lookup&& lookup) {
        {
            std::lock_guard lock(mutex_);
            auto it = ids_.find(gameKey);
            if (it != ids_.end()) return it->second;
        }
        std::optional<int64_t> id = lookup();
        if (id) {
            std::lock_guard lock(mutex_);
            ids_[gameKey] = *id;
        }
        return id;
    }

  private:
    std::mutex mutex_;
    std::map<std::string, int64_t> ids_;
};

}  // namespace scores
