#pragma once
// How one tab's changes to a data file meet another tab's. Each tab of the
// game keeps the data folder in memory and saves a file to IndexedDB under
// that file's lock; what IndexedDB holds then ("theirs") may have moved on
// since this tab last saw it ("base"), while this tab changed its own copy
// ("ours"). The game's data files are JSON, so the two sets of changes are
// put together as the files mean them: an object key by key, a list as a
// bag of entries (a play added by one tab and a play removed by the other
// both count), and where both changed one value, ours, the later change.
// Plain C++ and JSON: no browser here.
#include <optional>
#include <set>
#include <string>

namespace web {

struct Resolution {
    enum class Kind {
        Nothing,     // ours and theirs are the same text
        TakeTheirs,  // only the other side changed: ours becomes theirs
        SaveOurs,    // ours goes to IndexedDB as it is
        SaveMerged,  // `text` replaces ours and goes to IndexedDB
    };
    Kind kind = Kind::Nothing;
    std::string text;
    // Theirs does not read as JSON while ours does: ours is saved, and
    // theirs is kept aside rather than written over unseen.
    bool theirsDamaged = false;
};

// `base` is what IndexedDB held when this tab last read or wrote it; a
// missing optional is a file that is not there. A member named in `totals`
// is a running total that both sides add to: its numbers add up, where any
// other value takes ours.
Resolution Resolve(const std::optional<std::string>& base, const std::optional<std::string>& ours,
                   const std::optional<std::string>& theirs,
                   const std::set<std::string>& totals = {});

}  // namespace web
