#pragma once
// The built game, served from a folder beside the API, so the page and the
// scores service share one origin (no CORS). Files only from inside the
// folder; the right types; a precompressed .br / .gz copy when the client
// takes it; content-hashed names cached for good and everything else asked
// for again (with an ETag); a Content-Security-Policy of the page's own origin.
#include <filesystem>
#include <optional>
#include <string>

#include "handlers.h"

namespace scores {

class WebRoot {
  public:
    // Throws std::runtime_error when `dir` is not a readable folder.
    explicit WebRoot(const std::string& dir);

    // The reply to a GET or HEAD of a page path; nullopt for what is not the
    // site's (another method, the API's operations, /healthz, /metrics).
    std::optional<HttpReply> Serve(const HttpRequestView& request) const;

    // The file a request path names inside the folder, or nullopt when the
    // path is malformed or would leave the folder (dot segments, encoded
    // slashes or NULs, symbolic links pointing out).
    std::optional<std::filesystem::path> Resolve(std::string_view target) const;

  private:
    std::filesystem::path root_;  // canonical
};

// The media type of a file name, by its extension.
std::string ContentTypeOf(const std::string& name);

// Whether a file name carries its content's hash ("skarnel.4a1532ab75f7.wasm").
bool IsContentHashed(const std::string& name);

}  // namespace scores
