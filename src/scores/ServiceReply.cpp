#include "scores/ServiceReply.h"

#include <pugixml.hpp>

namespace service_reply {

std::optional<std::string> ReadText(std::string_view body, std::string& error) {
    pugi::xml_document doc;
    const pugi::xml_parse_result parsed =
        doc.load_buffer(body.data(), body.size(), pugi::parse_default, pugi::encoding_auto);
    if (!parsed) {
        error = std::string("the reply is not well-formed XML (") + parsed.description() + ")";
        return std::nullopt;
    }
    int roots = 0;
    for (pugi::xml_node n : doc.children())
        if (n.type() == pugi::node_element) ++roots;
    const pugi::xml_node root = doc.document_element();
    if (roots != 1 || std::string_view(root.name()) != "string") {
        error = "the reply's root element is not \"string\"";
        return std::nullopt;
    }
    std::string text;
    for (pugi::xml_node n : root.children()) {
        if (n.type() == pugi::node_pcdata || n.type() == pugi::node_cdata) {
            text += n.value();
        } else if (n.type() == pugi::node_element) {
            error = "the reply's \"string\" element holds markup, not text";
            return std::nullopt;
        }
    }
    return text;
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
        const auto u = static_cast<unsigned char>(c);
        // Stop at a character's first byte, never inside one.
        if (line.size() >= 120 && (u & 0xC0) != 0x80) break;
        line += u < 0x20 ? ' ' : c;
    }
    return line;
}

}  // namespace service_reply
