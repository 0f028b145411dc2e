// The real game under Xvfb, clicked through by xdotool as a player would:
// title, first-run nickname, menu, each screen and back, a play, the menu.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "support/temp_dir.h"

namespace {

// A loopback port nothing listens on: the game finds its scores service away.
int DeadPort() {
    int s = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 asks the system for a free port, and getsockname then reads back which one it chose.
    a.sin_port = 0;
    socklen_t len = sizeof a;
    // Stays 0 if any of the calls fails, which the test checks before using it.
    int port = 0;
    if (s >= 0 && bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
        getsockname(s, reinterpret_cast<sockaddr*>(&a), &len) == 0)
        port = ntohs(a.sin_port);
    // The socket was bound but never listened, and closing it gives the port back, so a connection
    // there finds nobody.
    if (s >= 0) close(s);
    return port;
}

bool Have(const char* tool) {
    return std::system((std::string("command -v ") + tool + " > /dev/null 2>&1").c_str()) == 0;
}

// Missing tools make this test fail rather than skip, so the walk can't drop out unnoticed.
TEST(WalkthroughTest, APlayerClicksFromTheTitleThroughEveryScreenToAPlayAndBack) {
    ASSERT_TRUE(Have("xvfb-run")) << "scripts/install-deps installs xvfb";
    ASSERT_TRUE(Have("xdotool")) << "scripts/install-deps installs xdotool";
    testing_support::TempDir tmp;
    const std::filesystem::path dir = tmp.path();
    const std::filesystem::path data = dir / "data", log = dir / "game.log", out = dir / "walk.txt";
    std::filesystem::create_directories(data);
    int port = DeadPort();
    ASSERT_GT(port, 0);
    // The address is set in front of the whole command, so it passes through xvfb-run and the
    // script down to the game. SKARNEL_SOURCE_DIR is joined to the neighbouring text at compile
    // time and must be a string literal. The script gets the binary, the data folder and the log
    // path, and its own output goes to walk.txt.
    std::string cmd =
        "SKARNEL_SERVICE_URL=http://127.0.0.1:" + std::to_string(port) +
        " timeout 300 xvfb-run -a -s '-screen 0 1280x720x24' bash '" SKARNEL_SOURCE_DIR
        "/tests/app/walkthrough.sh' '" +
        std::string(SKARNEL_BINARY) + "' '" + data.string() + "' '" + log.string() + "' > '" +
        out.string() + "' 2>&1";
    int rc = std::system(cmd.c_str());
    // Both files are read after the command has ended, so a failure can show the script's words
    // and the game's log together.
    std::ifstream o(out), l(log);
    std::stringstream said, game;
    said << o.rdbuf();
    game << l.rdbuf();
    EXPECT_EQ(rc, 0) << said.str() << "\n--- the game's log:\n" << game.str();
    // The screens must appear in exactly this order as one unbroken piece of text. A screen too
    // many, missing or repeated fails the search, even when the script ended with 0.
    EXPECT_NE(
        said.str().find(
            "Start SetNick Menu Scores Menu LangSwitch Menu SetNick Menu Test Menu Game Menu"),
        std::string::npos)
        << said.str();
}

}  // namespace
