#pragma once
// Facts about the device.
#include <string>

namespace engine {

class IDevice {
  public:
    virtual ~IDevice() = default;
    // The system language as the game's score records spell it: "English",
    // "Polish", "German", "Japanese", "ChineseSimplified", ..., "Unknown".
    virtual std::string SystemLanguage() const = 0;
    // The device culture's code, such as "pl-pl"; empty when unknown.
    virtual std::string CultureCode() const = 0;
    virtual std::string UniqueIdentifier() const = 0;
    virtual std::string Model() const = 0;
    virtual std::string DeviceType() const = 0;  // "Desktop", "Handheld"
    virtual std::string OperatingSystem() const = 0;
};

}  // namespace engine
