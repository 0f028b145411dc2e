/*
 * Answers GET and HEAD requests for the site's files from one folder. Serve leaves other methods
 * and the API's paths to its caller with nullopt, has Resolve turn the target into a path under
 * root_, reads a packed copy or the plain file whole into memory, and builds the headers from the
 * file's name and the bytes read. A path that cannot be resolved and a file that cannot be read
 * get the same 404. root_ is set by the constructor and only read afterwards.
 */
#include "web_root.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <system_error>

namespace scores {
namespace {

namespace fs = std::filesystem;

// The page runs its own scripts and WebAssembly, draws the art from blobs it
// makes, and talks only to its own origin.
constexpr const char* kPolicy =
    "default-src 'self'; script-src 'self' 'wasm-unsafe-eval'; img-src 'self' blob: data:; "
    "style-src 'self'; connect-src 'self'; worker-src 'self'; manifest-src 'self'; "
    "object-src 'none'; base-uri 'self'; form-action 'self'; frame-ancestors 'none'";

// No file of the site comes near this; a bigger one is not served.
constexpr uintmax_t kMaxFileBytes = 64u << 20;

// The -1 doubles as the test for "not a hex digit" in Resolve and IsContentHashed.
int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

std::optional<std::string> ReadWhole(const fs::path& p) {
    std::error_code ec;
    // On failure file_size returns the largest uintmax_t, so an error fails the size test as well.
    if (!fs::is_regular_file(p, ec) || fs::file_size(p, ec) > kMaxFileBytes || ec)
        return std::nullopt;
    std::ifstream in(p, std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream s;
    s << in.rdbuf();
    // An empty file sets failbit on `s` only, so it comes back as an empty string, not as nullopt.
    if (in.bad()) return std::nullopt;
    return s.str();
}

// Whether the client takes this coding, by Accept-Encoding (q=0 refuses).
bool Accepts(std::string_view header, std::string_view coding) {
    size_t start = 0;
    while (start <= header.size()) {
        size_t end = header.find(',', start);
        std::string_view item = header.substr(
            start, end == std::string_view::npos ? std::string_view::npos : end - start);
        // One past the end stops the loop after the last item.
        start = end == std::string_view::npos ? header.size() + 1 : end + 1;
        size_t semi = item.find(';');
        std::string_view name = item.substr(0, semi);
        while (!name.empty() && name.front() == ' ') name.remove_prefix(1);
        while (!name.empty() && name.back() == ' ') name.remove_suffix(1);
        std::string lower(name);
        for (char& c : lower) c = char(std::tolower(static_cast<unsigned char>(c)));
        if (lower != coding && lower != "*") continue;
        if (semi == std::string_view::npos) return true;
        // For "br;q=0.5" the name is "br" and the value 0.5, so it is taken; "br;q=0" is not. No q
        // at all means yes.
        std::string_view params = item.substr(semi + 1);
        size_t q = params.find("q=");
        if (q == std::string_view::npos) return true;
        // Copied because strtod needs a terminated string and the view is not one. Text that is no
        // number reads as 0 and so refuses.
        std::string value(params.substr(q + 2));
        return std::strtod(value.c_str(), nullptr) > 0;
    }
    return false;
}

// Hashes the bytes as sent and appends the coding, so the br, gzip and plain forms of one file
// have different tags. The quotes are part of the result, as the header needs them.
std::string ETagOf(const std::string& body, const std::string& coding) {
    uint64_t h = 1469598103934665603ull;
    for (unsigned char c : body) h = (h ^ c) * 1099511628211ull;
    char buf[48];
    std::snprintf(buf, sizeof buf, "\"%016llx%s%s\"", static_cast<unsigned long long>(h),
                  coding.empty() ? "" : "-", coding.c_str());
    return buf;
}

bool MatchesETag(std::string_view ifNoneMatch, const std::string& etag) {
    if (ifNoneMatch.empty()) return false;
    if (ifNoneMatch == "*") return true;
    // A substring search also covers a list of tags and the weak form W/"..."; the quotes in
    // `etag` keep it from matching part of a longer tag.
    return ifNoneMatch.find(etag) != std::string_view::npos;
}

// Error replies carry the same policy and nosniff headers as the files do.
HttpReply Plain(int status, const char* text) {
    HttpReply r;
    r.status = status;
    r.contentType = "text/plain; charset=utf-8";
    r.body = text;
    r.operation = "static";
    r.headers.emplace_back("Content-Security-Policy", kPolicy);
    r.headers.emplace_back("X-Content-Type-Options", "nosniff");
    return r;
}

}  // namespace

std::string ContentTypeOf(const std::string& name) {
    static const struct {
        const char* ext;
        const char* type;
    } kTypes[] = {
        {".html", "text/html; charset=utf-8"},
        {".js", "text/javascript; charset=utf-8"},
        {".mjs", "text/javascript; charset=utf-8"},
        {".wasm", "application/wasm"},
        {".webmanifest", "application/manifest+json"},
        {".json", "application/json"},
        {".css", "text/css; charset=utf-8"},
        {".svg", "image/svg+xml"},
        {".png", "image/png"},
        {".ico", "image/x-icon"},
        {".txt", "text/plain; charset=utf-8"},
    };
    // Compares the end of the name, minding case: "a.PNG" falls through to the octet-stream
    // default.
    for (const auto& t : kTypes)
        if (name.size() >= std::char_traits<char>::length(t.ext) &&
            name.compare(name.size() - std::char_traits<char>::length(t.ext), std::string::npos,
                         t.ext) == 0)
            return t.type;
    return "application/octet-stream";
}

bool IsContentHashed(const std::string& name) {
    // name.<at least 8 hex digits>.ext
    size_t last = name.rfind('.');
    // A dot at 0 is turned away first, since last - 1 would wrap around below.
    if (last == std::string::npos || last == 0) return false;
    size_t prev = name.rfind('.', last - 1);
    // In "skarnel.4a1532ab75f7.wasm" the dots are at 7 and 20, so 20 - 7 - 1 = 12 digits are
    // enough; "app.js" has no second dot and is not hashed.
    if (prev == std::string::npos || last - prev - 1 < 8) return false;
    for (size_t i = prev + 1; i < last; ++i)
        if (HexValue(name[i]) < 0) return false;
    return true;
}

WebRoot::WebRoot(const std::string& dir) {
    std::error_code ec;
    // Resolve compares this path component by component with a resolved one, so it must have its
    // own links and dot segments resolved too.
    root_ = fs::canonical(dir, ec);
    if (ec || !fs::is_directory(root_, ec))
        throw std::runtime_error("--web-root: not a folder: " + dir);
}

std::optional<fs::path> WebRoot::Resolve(std::string_view target) const {
    std::string_view path = target.substr(0, target.find_first_of("?#"));
    if (path.empty() || path.front() != '/') return std::nullopt;
    std::string decoded;
    // Decoding comes before the split into segments, so "%2e%2e" is seen as ".." by the dot check
    // below. It is done once: "%2541" becomes "%41" and stays so.
    for (size_t i = 0; i < path.size(); ++i) {
        if (path[i] != '%') {
            decoded += path[i];
            continue;
        }
        if (i + 2 >= path.size() || HexValue(path[i + 1]) < 0 || HexValue(path[i + 2]) < 0)
            return std::nullopt;
        char c = char(HexValue(path[i + 1]) * 16 + HexValue(path[i + 2]));
        // An encoded separator or NUL is never part of a file name of the site.
        if (c == '/' || c == '\\' || c == '\0') return std::nullopt;
        decoded += c;
        i += 2;
    }
    fs::path rel;
    size_t start = 1;
    while (start <= decoded.size()) {
        size_t end = decoded.find('/', start);
        std::string seg =
            decoded.substr(start, end == std::string::npos ? std::string::npos : end - start);
        start = end == std::string::npos ? decoded.size() + 1 : end + 1;
        // Doubled and trailing slashes are ignored, so "/a//b/" names the same file as "/a/b"; "/"
        // leaves `rel` empty and ends at the folder's index.html.
        if (seg.empty()) continue;
        // Dot segments and hidden files are refused, as is a backslash.
        if (seg.front() == '.' || seg.find('\\') != std::string::npos) return std::nullopt;
        rel /= seg;
    }
    fs::path full = root_ / rel;
    std::error_code ec;
    if (fs::is_directory(full, ec)) full /= "index.html";
    // A symbolic link that leads out of the folder is not followed out.
    fs::path real = fs::weakly_canonical(full, ec);
    if (ec) return std::nullopt;
    // Going by whole components, not characters, keeps a sibling such as /srv/site2 from passing
    // as inside /srv/site. A missing file still resolves, because weakly_canonical accepts a tail
    // that does not exist; reading it fails later in Serve.
    auto [r, p] = std::mismatch(root_.begin(), root_.end(), real.begin(), real.end());
    if (r != root_.end()) return std::nullopt;
    return real;
}

std::optional<HttpReply> WebRoot::Serve(const HttpRequestView& request) const {
    if (request.method != "GET" && request.method != "HEAD") return std::nullopt;
    std::string_view path = request.target.substr(0, request.target.find('?'));
    if (path.starts_with("/Services/") || path == "/healthz" || path == "/metrics")
        return std::nullopt;
    std::optional<fs::path> file = Resolve(request.target);
    if (!file) return Plain(404, "not found\n");
    // Taken from the plain file, before any .br or .gz is added, so the media type and the caching
    // rule are those of the content itself.
    const std::string name = file->filename().string();
    std::optional<std::string> body;
    std::string coding;
    // br is tried first whatever the q values say. A coding the client takes but that has no
    // packed copy falls through to the next, then to the plain file.
    for (const char* c : {"br", "gzip"}) {
        if (!Accepts(request.acceptEncoding, c)) continue;
        fs::path packed = *file;
        packed += std::string(".") + (std::string_view(c) == "br" ? "br" : "gz");
        if ((body = ReadWhole(packed))) {
            coding = c;
            break;
        }
    }
    if (!body) body = ReadWhole(*file);
    if (!body) return Plain(404, "not found\n");

    HttpReply r;
    r.operation = "static";
    r.contentType = ContentTypeOf(name);
    const std::string etag = ETagOf(*body, coding);
    r.headers.emplace_back("Content-Security-Policy", kPolicy);
    r.headers.emplace_back("X-Content-Type-Options", "nosniff");
    // Tells shared caches to keep the packed and plain replies apart, since one address gives
    // either.
    r.headers.emplace_back("Vary", "Accept-Encoding");
    r.headers.emplace_back("ETag", etag);
    // Hashed names change with their content: kept for good. The page, the
    // manifest and the service worker name them, so those are asked for again.
    r.headers.emplace_back("Cache-Control", IsContentHashed(name)
                                                ? "public, max-age=31536000, immutable"
                                                : "no-cache");
    if (!coding.empty()) r.headers.emplace_back("Content-Encoding", coding);
    // The 304 leaves with the headers set above, its tag included, but without a body.
    if (MatchesETag(request.ifNoneMatch, etag)) {
        r.status = 304;
        return r;
    }
    r.status = 200;
    r.body = std::move(*body);
    return r;
}

}  // namespace scores
