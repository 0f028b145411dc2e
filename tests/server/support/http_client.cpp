#include "support/http_client.h"

#include <boost/asio/connect.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <cctype>
#include <pugixml.hpp>

namespace testsupport {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;

std::string EncodeForm(const FormFields& fields) {
    std::string out;
    static const char* kHex = "0123456789ABCDEF";
    auto enc = [&](const std::string& s) {
        // Taking bytes as unsigned keeps isalnum defined and the table index in range: 0xC5 gives
        // 12 and 5, hence %C5. A space becomes %20, not a plus sign.
        for (unsigned char c : s) {
            if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~') {
                out.push_back(static_cast<char>(c));
            } else {
                out.push_back('%');
                out.push_back(kHex[c >> 4]);
                out.push_back(kHex[c & 15]);
            }
        }
    };
    for (size_t i = 0; i < fields.size(); ++i) {
        if (i) out.push_back('&');
        enc(fields[i].first);
        out.push_back('=');
        enc(fields[i].second);
    }
    return out;
}

Response Request(uint16_t port, const std::string& method, const std::string& target,
                 const std::string& body, const std::string& contentType,
                 const std::map<std::string, std::string>& headers) {
    Response out;
    try {
        asio::io_context ioc;
        beast::tcp_stream stream(ioc);
        stream.expires_after(std::chrono::seconds(30));
        stream.connect(tcp::endpoint(asio::ip::make_address("127.0.0.1"), port));
        http::request<http::string_body> req(http::string_to_verb(method), target, 11);
        req.set(http::field::host, "127.0.0.1");
        if (!contentType.empty()) req.set(http::field::content_type, contentType);
        // Set after the host and content type, so a caller's header of the same name replaces the
        // default.
        for (const auto& [k, v] : headers) req.set(k, v);
        req.body() = body;
        // Must follow the body, since it derives Content-Length from it.
        req.prepare_payload();
        http::write(stream, req);
        beast::flat_buffer buffer;
        http::response_parser<http::string_body> parser;
        parser.body_limit(64 * 1024 * 1024);
        http::read(stream, buffer, parser);
        auto& res = parser.get();
        out.status = static_cast<int>(res.result_int());
        out.body = res.body();
        for (const auto& f : res) {
            std::string name(f.name_string());
            for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            // When a header occurs twice, the last value wins.
            out.headers[name] = std::string(f.value());
        }
        // The server may already have closed its side; an error here must not spoil a complete
        // reply.
        beast::error_code ec;
        stream.socket().shutdown(tcp::socket::shutdown_both, ec);
    } catch (const std::exception&) {
        out.status = 0;
    }
    return out;
}

std::string RawExchange(uint16_t port, const std::string& bytes, std::chrono::milliseconds wait) {
    asio::io_context ioc;
    beast::tcp_stream stream(ioc);
    std::string got;
    try {
        stream.connect(tcp::endpoint(asio::ip::make_address("127.0.0.1"), port));
        stream.expires_after(wait);
        asio::write(stream.socket(), asio::buffer(bytes));
        char buf[4096];
        for (;;) {
            beast::error_code ec;
            size_t n = stream.read_some(asio::buffer(buf), ec);
            // Appended before the error is checked, because end of stream also arrives as an error
            // and is the normal way out of the loop.
            got.append(buf, n);
            if (ec) break;
        }
    } catch (const std::exception&) {
    }
    return got;
}

bool ReadStringElement(const std::string& xml, std::string* text) {
    pugi::xml_document doc;
    if (!doc.load_buffer(xml.data(), xml.size())) return false;
    pugi::xml_node root = doc.document_element();
    if (std::string(root.name()) != "string") return false;
    // An empty string element still matches and gives empty text; callers that only check the
    // document's form may pass null.
    if (text) *text = root.text().get();
    return true;
}

}  // namespace testsupport
