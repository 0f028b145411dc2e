#pragma once
// Reading the scores service's replies: an XML document whose root element is
// "string" and whose text (with character references decoded) is the answer.
// Plain C++ with the records, no engine, so a fuzzer can drive it.
#include <optional>
#include <string>
#include <string_view>

#include "scores/WS_Score.h"

namespace service_reply {

// The text of the "string" element, or nullopt with why in `error`: the body
// is not well-formed XML, its root is another element, or the element holds
// markup rather than text.
std::optional<std::string> ReadText(std::string_view body, std::string& error);

// The text of the reply read as a WS_Content.
std::optional<WS_Content> ReadContent(std::string_view body, std::string& error);

// A short reason from an error reply, for the log: its text when the body is
// the service's XML form, cut to a line; empty otherwise.
std::string ReasonOf(std::string_view body);

}  // namespace service_reply
