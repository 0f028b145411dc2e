#pragma once
// A small blocking HTTP client for the tests, and a form encoder.
#include <chrono>
#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace testsupport {

struct Response {
    int status = 0;  // 0: no reply (connection failed or closed)
    std::string body;
    std::map<std::string, std::string> headers;  // names in lower case
};

using FormFields = std::vector<std::pair<std::string, std::string>>;
std::string EncodeForm(const FormFields& fields);

Response Request(uint16_t port, const std::string& method, const std::string& target,
                 const std::string& body,
                 const std::string& contentType = "application/x-www-form-urlencoded",
                 const std::map<std::string, std::string>& headers = {});

inline Response PostForm(uint16_t port, const std::string& operation, const FormFields& fields) {
    return Request(port, "POST", "/Services/Score.asmx/" + operation, EncodeForm(fields));
}

// Sends raw bytes and returns what came back before the server closed the
// connection or `wait` ran out.
std::string RawExchange(uint16_t port, const std::string& bytes, std::chrono::milliseconds wait);

// The text of a reply's "string" element, or nullopt when the reply is not
// that document.
bool ReadStringElement(const std::string& xml, std::string* text);

}  // namespace testsupport
