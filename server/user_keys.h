#pragma once
// A player's key is their credential: it is handed out once and only its
// SHA-256 is ever kept.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace scores {

using KeyHash = std::array<uint8_t, 32>;

// 128 bits from the operating system's generator, as an upper-case GUID.
// Throws std::runtime_error when the generator cannot be read.
std::string NewUserKey();

// SHA-256 of the key in upper case, so a client that changed the case of its
// key's hex digits still names the same user.
KeyHash HashUserKey(std::string_view key);

}  // namespace scores
