// The maker's web addresses and the request that reads the newest firmware
// version from the version page.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

namespace lumen::web {

// The maker's pages. The hosts sit under the reserved .example domain until
// the real ones are known; only the hosts change then, the paths stay.
inline constexpr std::string_view HOME_PAGE_URL = "https://www.quor.example/";
inline constexpr std::string_view DOCUMENTATION_URL = "http://docs.quor.example/lumenstave/";
inline constexpr std::string_view FIRMWARE_DOWNLOAD_URL = "https://www.quor.example/lumenstave/download";
inline constexpr std::string_view FIRMWARE_VERSION_URL = "https://www.quor.example/lumenstave/w/";

// Replies larger than this are dropped: the version page is a few bytes.
inline constexpr std::size_t MAX_REPLY_BYTES = std::size_t{1} << 20;

struct FetchOptions {
    // PEM file of the certificates to trust instead of the system's store;
    // empty means the system's store.
    std::string ca_file;
    // Limit for the whole request, and for setting up the connection.
    long timeout_ms = 10000;
    long connect_timeout_ms = 5000;
};

// GETs `url` with the single header "User-Agent: Mozilla/5.0", follows no
// redirect and verifies the server's certificate and host name. A reply of
// status 200 is decoded to UTF-8 (see decode_to_utf8) and reduced to its body
// text (see extract_body_text), which is taken only when it is a version
// (see is_version_text). Any failure (no connection, a certificate that does
// not verify, a time-out, a status other than 200, a reply over
// MAX_REPLY_BYTES) gives empty text; nothing is logged (fetch_version tells
// what failed, for the caller to log). libcurl is opened at the first request
// (see curl_library.h): when it cannot be, every request gives empty text.
// Returns when done.
//
// While the request waits, `waiting` (when given) is called about every
// WAIT_SLICE_MS, so the caller can keep its window alive; returning false
// cancels the request, which then gives empty text like a failed one.
inline constexpr long WAIT_SLICE_MS = 10;
std::string fetch_newest_firmware_version(std::string_view url, const FetchOptions& options = {},
                                          const std::function<bool()>& waiting = {});

// Why a request for the version gave none.
enum class FetchFailure {
    none,         // the version came
    no_network,   // no way to the host: its name could not be looked up, or no network reaches it
    no_answer,    // the host did not answer, refused, timed out, failed the certificate check or gave
                  // another status than 200
    no_version,   // the page answered, but held no version (or far too much)
    cancelled,    // `waiting` returned false
    unavailable,  // the request could not be made here (libcurl missing, or it refused an option)
};

// What a request gave: the version (empty on any failure), the kind of
// failure, and the failure in technical terms for a log (libcurl's message,
// the status, the size of a reply that held no version).
struct FetchResult {
    std::string version;
    FetchFailure failure = FetchFailure::none;
    std::string detail;
};

// As fetch_newest_firmware_version, telling also what failed. Logs nothing.
FetchResult fetch_version(std::string_view url, const FetchOptions& options = {},
                          const std::function<bool()>& waiting = {});

// The text between the first "<body>" and the first "</body>" after it; a
// second "<body>" before that ends the text there, and with neither the text
// runs to the end. Every CR LF pair is removed; a lone CR or LF stays and
// nothing is trimmed. Tags match only in small letters without attributes; no
// "<body>" gives empty text.
std::string extract_body_text(std::string_view html);

// True when `text` (a page's body text) holds one version and nothing else:
// 1 to MAX_VERSION_CHARACTERS characters with at least one digit, made of
// letters, digits and . - + _ (letters outside ASCII included, as in
// "1.2.3-béta"), with only spaces, tabs and line breaks around it (they stay
// in the text; the window shows the version as it came). Control characters,
// U+FFFD (what undecodable bytes became), markup and inner spaces are no
// part of a version, so a binary body or an error page is never taken for one.
inline constexpr std::size_t MAX_VERSION_CHARACTERS = 64;
bool is_version_text(std::string_view text);

// Decodes `body` to UTF-8 with the charset parameter of `content_type` (the
// value of a Content-Type header, e.g. `text/html; charset="ISO-8859-1"`).
// Understood: utf-8, us-ascii, iso-8859-1 and windows-1252 under their usual
// labels, case-insensitively. No charset, or one not understood, is read as
// UTF-8. Bytes that are invalid in the charset become U+FFFD, so the result is
// always valid UTF-8.
std::string decode_to_utf8(std::string_view body, std::string_view content_type);

}  // namespace lumen::web
