// What the command line refuses, and that each refusal names what was given.
#include "app/options.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Calls the parser directly, without starting the binary. The arguments are taken by value so that
// this function owns strings whose characters can be handed over as char*.
std::optional<app::Options> Parse(std::vector<std::string> args, std::string& error) {
    // The parser expects the program's name in first place. It has to be inserted before the
    // pointers are collected, since the insertion moves the strings.
    args.insert(args.begin(), "skarnel");
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    return app::ParseOptions(int(argv.size()), argv.data(), error);
}

// Most rows expect the value inside its quotes, which shows that it is repeated exactly: " 0.5"
// must come back with its leading space. The accuracy rows are spellings that a general number
// parser could take, such as 0x1p-1 and 5e-1, both equal to 0.5.
TEST(Options, RefusesWhatCouldOnlyBeASlipNamingWhatWasGiven) {
    const struct {
        const char* name;
        std::vector<std::string> args;
        std::string named;  // part of the refusal
    } rows[] = {
        {"accuracy with a space", {"--accuracy", " 0.5"}, "\" 0.5\""},
        {"accuracy in hex", {"--accuracy", "0x1p-1"}, "\"0x1p-1\""},
        {"accuracy with an exponent", {"--accuracy", "5e-1"}, "\"5e-1\""},
        {"accuracy with a sign", {"--accuracy", "+0.5"}, "\"+0.5\""},
        {"accuracy of a point alone", {"--accuracy", "."}, "\".\""},
        {"port past 65535", {"--service-url", "http://127.0.0.1:99999"}, "\"99999\""},
        {"negative port", {"--service-url", "http://127.0.0.1:-1"}, "\"-1\""},
        {"port zero", {"--service-url", "http://127.0.0.1:0"}, "\"0\""},
        {"colon without a port", {"--service-url", "http://127.0.0.1:"}, "port"},
        {"no host", {"--service-url", "https://:443"}, "no host"},
        {"empty service address", {"--service-url", ""}, "--service-url \"\""},
        {"empty scene", {"--scene", ""}, "--scene wants a scene name, not \"\""},
        {"empty data folder", {"--data-dir", ""}, "--data-dir wants a folder, not \"\""},
        {"empty certificate file", {"--service-ca", ""}, "--service-ca"},
        {"nickname too long", {"--nick", std::string(100000, 'n')}, "100000 bytes"},
        {"nickname of 21 characters", {"--nick", std::string(21, 'n')}, "too long"},
        {"blank nickname", {"--nick", "   "}, "blank"},
        {"nickname with a line break", {"--nick", "a\nb"}, "--nick"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        std::string error;
        // An empty optional means the arguments were refused; the reason is in the error string.
        EXPECT_FALSE(Parse(row.args, error));
        EXPECT_NE(error.find(row.named), std::string::npos) << error;
        // The nickname of 100000 bytes makes this matter: its refusal has to give the length
        // instead of repeating the text.
        EXPECT_LT(error.size(), 300u) << "a refusal fits a line";
    }
}

// The accepted side of the limits above: port 65535 and a nickname of exactly 20 characters. The
// Japanese one takes three bytes per character, 60 bytes in all, so it passes only if the limit
// counts characters and not bytes. The bracketed address has colons of its own, which must not be
// mistaken for the one before the port.
TEST(Options, TakesWhatIsWellFormed) {
    const struct {
        const char* name;
        std::vector<std::string> args;
    } rows[] = {
        {"accuracy", {"--accuracy", "0.5"}},
        {"accuracy one", {"--accuracy", "1"}},
        {"accuracy with a leading point", {"--accuracy", ".25"}},
        {"loopback with a port", {"--service-url", "http://127.0.0.1:8787"}},
        {"https with the highest port", {"--service-url", "https://scores.example.org:65535"}},
        {"bracketed loopback", {"--service-url", "http://[::1]:8080"}},
        {"a 20-character nickname in Japanese",
         {"--nick",
          "\xE3\x81\x82\xE3\x81\x82\xE3\x81\x82\xE3\x81\x82\xE3\x81\x82"
          "\xE3\x81\x82\xE3\x81\x82\xE3\x81\x82\xE3\x81\x82\xE3\x81\x82"
          "\xE3\x81\x82\xE3\x81\x82\xE3\x81\x82\xE3\x81\x82\xE3\x81\x82"
          "\xE3\x81\x82\xE3\x81\x82\xE3\x81\x82\xE3\x81\x82\xE3\x81\x82"}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        std::string error;
        // A wrongful refusal prints its reason here.
        EXPECT_TRUE(Parse(row.args, error)) << error;
    }
}

}  // namespace
