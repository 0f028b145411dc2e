#pragma once
// A strict reader of the one XML shape the scores service answers with: an
// optional declaration, comments and processing instructions, then a single
// root element "string" holding text, character references and CDATA. It
// needs no XML library, so every build of the game (the browser's too) reads
// the replies the same way. A document type declaration is refused: the
// service never sends one and it is the door to entity expansion.
#include <optional>
#include <string>
#include <string_view>

namespace reply_xml {

// The text of the root "string" element, or nullopt with why in `error`.
std::optional<std::string> ReadStringElement(std::string_view body, std::string& error);

}  // namespace reply_xml
