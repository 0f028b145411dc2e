#pragma once
// The preference store: integers, floats and texts by key. A missing key reads
// as the store's default: 0, 0.0 or the empty text. Every set is kept at once.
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
};

}  // namespace engine
