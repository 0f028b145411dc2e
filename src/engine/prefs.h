#pragma once
// The preference store: integers, floats and texts by key. A missing key reads
// as the store's default: 0, 0.0 or the empty text. Every set is kept at once.
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace engine {

class IPrefs {
  public:
    virtual ~IPrefs() = default;
    virtual int GetInt(std::string_view key) const = 0;
    virtual float GetFloat(std::string_view key) const = 0;
    virtual std::string GetString(std::string_view key) const = 0;
    virtual bool HasKey(std::string_view key) const = 0;
    virtual void SetInt(std::string_view key, int v) = 0;
    virtual void SetFloat(std::string_view key, float v) = 0;
    virtual void SetString(std::string_view key, std::string_view v) = 0;
    virtual void DeleteKey(std::string_view key) = 0;

    // Sets the key to change(the value stored now). A store shared by several
    // copies of the game reads that value under its lock, so a total grown by
    // two copies at once keeps both additions.
    virtual void UpdateInt(std::string_view key, const std::function<int(int)>& change) {
        SetInt(key, change(GetInt(key)));
    }
    virtual void UpdateFloat(std::string_view key, const std::function<float(float)>& change) {
        SetFloat(key, change(GetFloat(key)));
    }
    // Makes the changes `changes` makes as one: a store that writes a file
    // writes it once, after the last of them, and not once for each.
    virtual void Batch(const std::function<void()>& changes) { changes(); }
    // Reads again what other copies of the game have stored since.
    virtual void Refresh() {}
    // A claim on a task that one copy of the game at a time may run (such as
    // registering the player), held while the result lives; null when another
    // copy holds it. A copy that ends, however it ends, lets go of its claims.
    virtual std::shared_ptr<void> TryClaim(std::string_view task) {
        (void)task;
        return std::make_shared<int>(0);
    }
};

}  // namespace engine
