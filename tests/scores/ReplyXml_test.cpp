// The service's reply reader against the XML it must take and the XML it must
// refuse; the end-to-end replies are in WebServices_test.cpp.
#include "scores/ReplyXml.h"

#include <gtest/gtest.h>

namespace {

// Comments and instructions inside the element vanish and the text around them joins, so A, B and
// C give ABC. CR LF and a lone CR each become one newline. The three references lie in different
// ranges and decode to four, two and three bytes of UTF-8. In CDATA nothing is decoded: &amp;
// stays five characters.
TEST(ReplyXml, ReadsTheTextOfEveryWellFormedShapeOfTheReply) {
    const struct {
        const char* name;
        std::string body;
        std::string text;
    } rows[] = {
        {"declaration_and_namespace",
         "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<string xmlns=\"http://x/\">KEY</string>",
         "KEY"},
        {"byte_order_mark", "\xEF\xBB\xBF<string>A</string>", "A"},
        {"single_quoted_attribute", "<string a='1' b = \"2\">A</string>", "A"},
        {"comments_and_instructions_around",
         "<!-- c --><?pi x?><string>A<!-- inside -->B<?pi?>C</string>\n<!-- after -->\n", "ABC"},
        {"line_ends_normalised", "<string>a\r\nb\rc</string>", "a\nb\nc"},
        {"references_to_every_plane", "<string>&#x1F426;&#233;&#x3042;</string>",
         "\xF0\x9F\x90\xA6\xC3\xA9\xE3\x81\x82"},
        {"cdata_keeps_markup_characters", "<string>x<![CDATA[<b>&amp;</b>]]>y</string>",
         "x<b>&amp;</b>y"},
        {"end_tag_with_space", "<string>A</string >", "A"},
        {"white_space_kept", "<string>  a  </string>", "  a  "},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        std::string error;
        auto text = reply_xml::ReadStringElement(row.body, error);
        // Stops before an empty result is read through the pointer, and prints the reader's own
        // reason. The rows after it then do not run.
        ASSERT_TRUE(text) << error;
        EXPECT_EQ(*text, row.text);
    }
}

// Element names are compared as written, so a prefixed s:string is refused like any other name. Of
// the character references, 0 and D800 are not characters XML allows, and 110000 is one past the
// last code point, 10FFFF.
TEST(ReplyXml, RefusesWhatIsNotTheReplyWithAReason) {
    const struct {
        const char* name;
        std::string body;
        // A part of the expected message, so the words around it may change as long as the cause
        // is still named.
        const char* why;
    } rows[] = {
        {"doctype_with_entities", "<!DOCTYPE string [<!ENTITY e \"boom\">]><string>&e;</string>",
         "document type"},
        {"unknown_entity", "<string>&e;</string>", "unknown entity"},
        {"bare_ampersand", "<string>Tom & Jerry</string>", "bare '&'"},
        {"reference_to_nul", "<string>&#0;</string>", "character reference"},
        {"reference_to_surrogate", "<string>&#xD800;</string>", "character reference"},
        {"reference_beyond_unicode", "<string>&#x110000;</string>", "character reference"},
        {"reference_not_a_number", "<string>&#x;</string>", "character reference"},
        {"prefixed_root", "<s:string xmlns:s=\"x\">A</s:string>", "root element"},
        {"longer_name", "<strings>A</strings>", "root element"},
        {"wrong_end_tag", "<string>A</strin>", "end tag"},
        {"unclosed_comment", "<string>A<!-- </string>", "comment"},
        {"unclosed_cdata", "<string><![CDATA[A</string>", "CDATA"},
        {"attribute_without_quotes", "<string a=1>A</string>", "quotes"},
        {"attribute_holding_lt", "<string a=\"<\">A</string>", "attribute value"},
        {"attributes_run_together", "<string a=\"1\"b=\"2\">A</string>", "start tag"},
        {"text_after_root", "<string>A</string>junk", "after the root"},
        {"text_before_root", "junk<string>A</string>", "root element belongs"},
        {"child_element", "<string>A<b/></string>", "markup"},
        {"second_root", "<string>A</string><string>B</string>", "root element"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // Declared anew for each row; a message left by the row before could otherwise satisfy the
        // search below.
        std::string error;
        EXPECT_FALSE(reply_xml::ReadStringElement(row.body, error));
        EXPECT_NE(error.find(row.why), std::string::npos) << error;
    }
}

}  // namespace
