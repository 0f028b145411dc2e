/*
 * Makes players' keys and hashes them for lookup; neither function keeps state, and both throw
 * rather than return a partial result.
 */
#include "user_keys.h"

#include <openssl/evp.h>
#include <sys/random.h>

#include <cerrno>
#include <stdexcept>

namespace scores {

std::string NewUserKey() {
    std::array<uint8_t, 16> bytes{};
    size_t got = 0;
    // getrandom may return fewer bytes than asked or be interrupted by a signal, so the loop goes
    // on from `got` until all 16 are filled.
    while (got < bytes.size()) {
        ssize_t n = getrandom(bytes.data() + got, bytes.size() - got, 0);
        if (n < 0) {
            if (errno == EINTR) continue;
            throw std::runtime_error("the system's random generator failed");
        }
        got += static_cast<size_t>(n);
    }
    static const char* kHex = "0123456789ABCDEF";
    std::string key;
    key.reserve(36);
    for (size_t i = 0; i < bytes.size(); ++i) {
        if (i == 4 || i == 6 || i == 8 || i == 10) key.push_back('-');
        key.push_back(kHex[bytes[i] >> 4]);
        key.push_back(kHex[bytes[i] & 0xF]);
    }
    return key;
}

KeyHash HashUserKey(std::string_view key) {
    std::string upper(key);
    // Only a to z change, whatever the locale. Dashes are hashed too, so a key sent without them
    // gives another hash.
    for (char& c : upper) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    KeyHash hash{};
    unsigned int len = 0;
    if (EVP_Digest(upper.data(), upper.size(), hash.data(), &len, EVP_sha256(), nullptr) != 1 ||
        len != hash.size()) {
        throw std::runtime_error("SHA-256 failed");
    }
    return hash;
}

}  // namespace scores
