/*
 * Unwraps a reply in two layers, the XML string element and then, for score lists, the JSON in its
 * text, so the error tells which layer failed.
 */
#include "scores/ServiceReply.h"

#include "scores/ReplyXml.h"

namespace service_reply {

std::optional<std::string> ReadText(std::string_view body, std::string& error) {
    return reply_xml::ReadStringElement(body, error);
}

std::optional<WS_Content> ReadContent(std::string_view body, std::string& error) {
    std::optional<std::string> text = ReadText(body, error);
    if (!text) return std::nullopt;
    std::string why;
    std::optional<WS_Content> content = records::ParseContent(*text, &why);
    if (!content) error = "the reply holds no list of scores: " + why;
    return content;
}

std::string ReasonOf(std::string_view body) {
    std::string error;
    std::optional<std::string> text = ReadText(body, error);
    if (!text) return {};
    std::string line;
    for (char c : *text) {
        // Where plain char is signed, bytes from 0x80 up would be negative and turn into spaces
        // below.
        const auto u = static_cast<unsigned char>(c);
        // Stop at a character's first byte, never inside one.
        if (line.size() >= 120 && (u & 0xC0) != 0x80) break;
        line += u < 0x20 ? ' ' : c;
    }
    return line;
}

}  // namespace service_reply
