// libFuzzer target for the form and number parsers and the field rules:
// any bytes must give an answer, never a crash, and every accepted number
// must be one the service can store.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "form.h"
#include "validation.h"

namespace {

std::string Encode(const std::string& s) {
    static const char* kHex = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : s) {
        out += '%';
        out += kHex[c >> 4];
        out += kHex[c & 15];
    }
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    if (auto n = scores::ParseNumber(text)) {
        if (!std::isfinite(*n) || *n < 0) std::abort();
    }
    scores::ParseInteger(text);
    scores::IsValidNick(text);
    scores::IsValidGroup(text);
    scores::IsValidDeviceField(text);
    scores::IsValidLanguage(text);
    scores::IsGuidForm(text, false);
    auto count = scores::CountCodePoints(text);
    if (count && *count > size) std::abort();

    std::optional<scores::Fields> fields = scores::ParseForm(text);
    if (!fields) return 0;
    // What was read, written back out, reads back the same.
    std::string again;
    for (const auto& [name, value] : *fields) {
        if (!again.empty()) again += '&';
        again += Encode(name) + "=" + Encode(value);
    }
    std::optional<scores::Fields> reread = scores::ParseForm(again);
    if (!reread || *reread != *fields) std::abort();
    for (const auto& [name, value] : *fields) {
        if (auto n = scores::ParseNumber(value)) {
            if (!std::isfinite(*n) || *n < 0) std::abort();
        }
    }
    return 0;
}
