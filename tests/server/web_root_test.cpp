// The game's site served beside the API: which file a path reaches (never one
// outside the folder), its type, its precompressed copy and its caching; and
// the real program serving both from one port.
#include "web_root.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "support/backends.h"
#include "support/http_client.h"
#include "support/service_process.h"

namespace {

using namespace testsupport;
namespace fs = std::filesystem;

// The stream is a temporary, so the file is closed and complete when the function returns. Opening
// truncates: a second call on the same path replaces the old text, which the revalidation test
// uses.
void Write(const fs::path& p, const std::string& text) {
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << text;
}

// A site folder, with a secret beside it that no request may reach.
class WebRootTest : public ::testing::Test {
  protected:
    // Each copy of the wasm file holds a text of its own, so the body alone tells which one was
    // served for that one path: WASM, BR-WASM or GZ-WASM.
    WebRootTest() {
        const fs::path base = dir.path();
        site = base / "site";
        Write(site / "index.html", "<!doctype html>page");
        Write(site / "index.html.gz", "GZ-page");
        Write(site / "skarnel.0123456789ab.wasm", "WASM");
        Write(site / "skarnel.0123456789ab.wasm.br", "BR-WASM");
        Write(site / "skarnel.0123456789ab.wasm.gz", "GZ-WASM");
        // Has no compressed copy beside it, so a client that takes both codings must still get the
        // plain file.
        Write(site / "skarnel.0123456789ab.js", "JS");
        Write(site / "manifest.webmanifest", "{}");
        Write(site / "sw.js", "SW");
        Write(site / "sub" / "index.html", "sub page");
        Write(site / ".hidden", "hidden");
        Write(base / "secret.txt", "SECRET");
        // This folder's path begins with the text of the site's path, so a containment check that
        // compares bare prefixes would take it for part of the site.
        Write(base / "site-other" / "secret.txt", "SECRET");
        // The link itself lies inside the site, so checking the text of the path is not enough;
        // where it leads counts too.
        fs::create_symlink(base / "secret.txt", site / "link.txt");
        root = std::make_unique<scores::WebRoot>(site.string());
    }

    // Serve returns no reply for a request it leaves to others. That fails the test here, and the
    // empty reply lets the caller's checks run on without throwing.
    scores::HttpReply Get(const std::string& target, const std::string& acceptEncoding = "",
                          const std::string& ifNoneMatch = "") {
        scores::HttpRequestView r;
        r.method = "GET";
        r.target = target;
        r.acceptEncoding = acceptEncoding;
        r.ifNoneMatch = ifNoneMatch;
        std::optional<scores::HttpReply> reply = root->Serve(r);
        EXPECT_TRUE(reply) << target;
        return reply.value_or(scores::HttpReply{});
    }

    // Compares names with exact case and takes the first match. An absent header reads as an empty
    // string, which the rows without a coding rely on.
    static std::string Header(const scores::HttpReply& r, const std::string& name) {
        for (const auto& [k, v] : r.headers)
            if (k == name) return v;
        return "";
    }

    TempDir dir;
    fs::path site;
    std::unique_ptr<scores::WebRoot> root;
};

TEST_F(WebRootTest, EachFileComesWithItsTypeAndCaching) {
    // "/" and "/sub/" reach the index.html of their folder, and the query takes no part in finding
    // the file. Only the two names with a hexadecimal part may be kept for a year (31536000 s is
    // 365 days); the rest must be revalidated.
    const struct {
        const char* target;
        const char* body;
        const char* type;
        const char* cache;
    } rows[] = {
        {"/", "<!doctype html>page", "text/html; charset=utf-8", "no-cache"},
        {"/index.html?lang=PL", "<!doctype html>page", "text/html; charset=utf-8", "no-cache"},
        {"/sub/", "sub page", "text/html; charset=utf-8", "no-cache"},
        {"/skarnel.0123456789ab.wasm", "WASM", "application/wasm",
         "public, max-age=31536000, immutable"},
        {"/skarnel.0123456789ab.js", "JS", "text/javascript; charset=utf-8",
         "public, max-age=31536000, immutable"},
        {"/manifest.webmanifest", "{}", "application/manifest+json", "no-cache"},
        {"/sw.js", "SW", "text/javascript; charset=utf-8", "no-cache"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.target);
        scores::HttpReply r = Get(row.target);
        EXPECT_EQ(r.status, 200);
        EXPECT_EQ(r.body, row.body);
        EXPECT_EQ(r.contentType, row.type);
        EXPECT_EQ(Header(r, "Cache-Control"), row.cache);
        EXPECT_NE(Header(r, "Content-Security-Policy").find("default-src 'self'"),
                  std::string::npos);
        // The bare text "http" covers both http: and https: sources.
        EXPECT_EQ(Header(r, "Content-Security-Policy").find("http"), std::string::npos)
            << "no other origin is allowed";
    }
}

TEST_F(WebRootTest, NoPathLeavesTheFolder) {
    // Beside plain dot segments, the rows try escapes in both letter cases, backslashes and a
    // broken escape. In "/index.html%00.png" the decoded zero byte would end a C string at
    // index.html, although the name ends in .png. Each row must get a 404 reply, not be left to
    // the service: Get fails when there is no reply.
    for (const char* target : {
             "/../secret.txt",
             "/sub/../../secret.txt",
             "/%2e%2e/secret.txt",
             "/%2E%2E/secret.txt",
             "/sub/..%2f..%2fsecret.txt",
             "/..%5csecret.txt",
             "/..\\secret.txt",
             "/../site-other/secret.txt",
             "//../secret.txt",
             "/link.txt",
             "/index.html%00.png",
             "/.hidden",
             "/%zz",
             "relative",
             "/missing.js",
         }) {
        SCOPED_TRACE(target);
        scores::HttpReply r = Get(target);
        EXPECT_EQ(r.status, 404);
        EXPECT_EQ(r.body.find("SECRET"), std::string::npos);
    }
}

TEST_F(WebRootTest, ThePrecompressedCopyIsSentOnlyToAClientThatTakesIt) {
    // The order in the header is no preference: "gzip, deflate, br" still gets brotli. A weight of
    // zero refuses a coding, so "br;q=0, gzip;q=0.5" falls to gzip, and an empty header gets the
    // plain file.
    const struct {
        const char* name;
        const char* target;
        const char* accept;
        const char* body;
        const char* coding;
    } rows[] = {
        {"brotli_first", "/skarnel.0123456789ab.wasm", "gzip, deflate, br", "BR-WASM", "br"},
        {"gzip_only", "/skarnel.0123456789ab.wasm", "gzip", "GZ-WASM", "gzip"},
        {"brotli_refused", "/skarnel.0123456789ab.wasm", "br;q=0, gzip;q=0.5", "GZ-WASM", "gzip"},
        {"nothing_taken", "/skarnel.0123456789ab.wasm", "", "WASM", ""},
        {"identity_only", "/skarnel.0123456789ab.wasm", "identity", "WASM", ""},
        {"no_brotli_copy", "/index.html", "br, gzip", "GZ-page", "gzip"},
        {"no_copy_at_all", "/skarnel.0123456789ab.js", "br, gzip", "JS", ""},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        scores::HttpReply r = Get(row.target, row.accept);
        EXPECT_EQ(r.body, row.body);
        EXPECT_EQ(Header(r, "Content-Encoding"), row.coding);
        // Expected on plain replies too, because a cache on the way must not hand one client's
        // coding to another.
        EXPECT_EQ(Header(r, "Vary"), "Accept-Encoding");
    }
}

TEST_F(WebRootTest, ARevalidationOfAnUnchangedFileIsANotModified) {
    scores::HttpReply first = Get("/index.html");
    const std::string etag = Header(first, "ETag");
    // Stops here, since an empty tag would make the next request an unconditional one.
    ASSERT_FALSE(etag.empty());
    scores::HttpReply again = Get("/index.html", "", etag);
    EXPECT_EQ(again.status, 304);
    EXPECT_TRUE(again.body.empty());
    // The compressed copy is another representation with a tag of its own.
    EXPECT_EQ(Get("/index.html", "gzip", etag).status, 200);
    // The text grows from 19 to 23 bytes, so the file differs in size even if both writes share a
    // timestamp.
    Write(site / "index.html", "<!doctype html>new page");
    EXPECT_EQ(Get("/index.html", "", etag).status, 200);
}

TEST_F(WebRootTest, TheApiAndOtherMethodsAreLeftToTheService) {
    // No reply at all is expected, unlike the 404 for a missing file. The method decides as well
    // as the path: index.html exists, yet POST and PUT on it are passed on.
    for (auto [method, target] : std::vector<std::pair<const char*, const char*>>{
             {"GET", "/Services/Score.asmx/GetScoresList"},
             {"POST", "/Services/Score.asmx/AddScore"},
             {"GET", "/healthz"},
             {"GET", "/metrics"},
             {"POST", "/index.html"},
             {"PUT", "/index.html"},
         }) {
        SCOPED_TRACE(std::string(method) + " " + target);
        scores::HttpRequestView r;
        r.method = method;
        r.target = target;
        EXPECT_FALSE(root->Serve(r));
    }
}

TEST(WebRootProgram, OnePortServesTheSiteAndTheApi) {
    TempDir dir;
    Write(fs::path(dir.path()) / "site" / "index.html", "<!doctype html>page");
    // Port 0 lets the system pick a free port, which is read back through Port().
    ServiceProcess p({"--listen", "127.0.0.1:0", "--db", "sqlite:" + dir.path() + "/s.db",
                      "--no-access-log", "--threads", "2", "--web-root", dir.path() + "/site"});
    uint16_t port = p.Port();
    ASSERT_NE(port, 0);
    Response page = Request(port, "GET", "/", "", "");
    EXPECT_EQ(page.status, 200);
    EXPECT_EQ(page.body, "<!doctype html>page");
    EXPECT_EQ(page.headers["content-type"], "text/html; charset=utf-8");
    // A HEAD answer has the headers of the GET and no body.
    std::string head =
        RawExchange(port, "HEAD /index.html HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n",
                    std::chrono::milliseconds(3000));
    EXPECT_EQ(head.rfind("HTTP/1.1 200", 0), 0u) << head;
    // 15 bytes of doctype and 4 of "page" make the 19 that a GET would send.
    EXPECT_NE(head.find("Content-Length: 19"), std::string::npos) << head;
    EXPECT_EQ(head.find("page"), std::string::npos) << head;
    EXPECT_EQ(Request(port, "GET", "/healthz", "", "").status, 200);
    // The --db path lies right beside the site folder, one step up from its root.
    EXPECT_EQ(Request(port, "GET", "/../s.db", "", "").status, 404);

    // The folder "none" is not created, and the program must end with a failure instead of running
    // without a site.
    ServiceProcess bad({"--listen", "127.0.0.1:0", "--web-root", dir.path() + "/none"});
    EXPECT_NE(bad.Wait(), 0);
}

}  // namespace
