/*
 * Fetches a page through libcurl and cuts it down to a bare version text. fetch_version drives the
 * chain: curl_problem opens the library, perform runs the transfer while collect_body fills a
 * string, then the bytes go through decode_to_utf8, extract_body_text and is_version_text, in that
 * order, since each step relies on the output of the one before. The curl() functions may be used
 * only after curl_problem has given empty text. The state that outlives a request is the loaded
 * library and the result of its one-time set-up; handles, headers and body belong to a single
 * call. Failures, exceptions included, end as a FetchFailure with a detail text.
 */
#include "util/web.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <system_error>

#include "util/curl_library.h"
#include "util/utf8.h"

namespace lumen::web {

namespace {

// ---- curl plumbing ----

// libcurl is opened, and curl_global_init run, at the first request. A
// library that cannot be opened, or a failed curl_global_init, fails every
// request, each saying why.
// Empty text when ready, else why not.
std::string curl_problem() {
    const CurlLoad& library = curl_library();
    if (!library) return library.error();
    static std::once_flag once;
    // Both statics live for the whole process: call_once makes concurrent first requests wait for
    // one global_init, and a failed result is kept, so later requests report it again without
    // another try.
    static CURLcode result = CURLE_FAILED_INIT;
    std::call_once(once, [&library] { result = library->global_init(CURL_GLOBAL_DEFAULT); });
    return result == CURLE_OK ? std::string() : std::string("curl_global_init failed");
}

// The library's functions; only to be called once curl_ready() said yes.
const CurlFunctions& curl() { return *curl_library(); }

// The deleters go through curl(), so a handle may exist only after curl_problem succeeded.
// unique_ptr skips them for null, which covers an init call that gave nothing.
struct EasyDeleter {
    void operator()(CURL* handle) const { curl().easy_cleanup(handle); }
};
struct ListDeleter {
    void operator()(curl_slist* list) const { curl().slist_free_all(list); }
};
struct MultiDeleter {
    void operator()(CURLM* handle) const { curl().multi_cleanup(handle); }
};
using EasyHandle = std::unique_ptr<CURL, EasyDeleter>;
using MultiHandle = std::unique_ptr<CURLM, MultiDeleter>;

// Runs the transfer on the calling thread, in slices, calling `waiting`
// between them. Gives the transfer's result, or nothing when cancelled.
std::optional<CURLcode> perform(CURL* easy, const std::function<bool()>& waiting) {
    // Without a callback there is nothing to call between slices, so the plain blocking call does;
    // the time limits set on the handle still end it.
    if (!waiting) return curl().easy_perform(easy);
    MultiHandle multi{curl().multi_init()};
    if (!multi || curl().multi_add_handle(multi.get(), easy) != CURLM_OK) return CURLE_FAILED_INIT;
    // This value stands if multi_perform or multi_poll fails and the loop breaks. The caller then
    // sees an ordinary transfer error, which kind_of turns into no_answer, and not a cancellation.
    std::optional<CURLcode> result = CURLE_FAILED_INIT;
    for (;;) {
        int running = 0;
        if (curl().multi_perform(multi.get(), &running) != CURLM_OK) break;
        // No running transfer means it has ended, well or badly; the outcome is only in the
        // message queue. This is checked before `waiting` is asked, so a finished reply is not
        // lost to a late cancel.
        if (running == 0) {
            int queued = 0;
            while (CURLMsg* message = curl().multi_info_read(multi.get(), &queued))
                if (message->msg == CURLMSG_DONE && message->easy_handle == easy) result = message->data.result;
            break;
        }
        // Sleeps until there is socket activity or the slice is over, so `waiting` can be called
        // sooner than WAIT_SLICE_MS but the loop does not spin.
        if (curl().multi_poll(multi.get(), nullptr, 0, static_cast<int>(WAIT_SLICE_MS), nullptr) != CURLM_OK) break;
        if (!waiting()) {
            // An empty optional is the one sign of cancellation; fetch_version tells it apart from
            // a CURLcode.
            result.reset();
            break;
        }
    }
    // The easy handle belongs to the caller and is used again for getinfo, so it is detached
    // before the multi handle is cleaned up on return.
    curl().multi_remove_handle(multi.get(), easy);
    return result;
}
using HeaderList = std::unique_ptr<curl_slist, ListDeleter>;

// Collects the reply's body; refuses (and so ends the transfer) once it would
// grow past MAX_REPLY_BYTES. It must not throw into libcurl.
size_t collect_body(char* data, size_t size, size_t count, void* target) {
    auto* body = static_cast<std::string*>(target);
    const size_t length = size * count;
    // Compared by subtraction, which cannot wrap because the body never exceeds the limit. With
    // 1,048,000 bytes held, 576 are left of 1,048,576: a chunk of 576 is taken, one of 577
    // refused. Returning less than the chunk's length makes libcurl stop with CURLE_WRITE_ERROR.
    if (length > MAX_REPLY_BYTES - body->size()) return 0;
    try {
        body->append(data, length);
    } catch (...) {
        return 0;
    }
    return length;
}

// ---- charsets ----

enum class Charset { utf8, ascii, latin1, cp1252 };

// Changes only A to Z, whatever the locale, so header names and labels compare the same on each
// system.
char lower_ascii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

std::string lowered(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = lower_ascii(c);
    return out;
}

// The result is a view into the argument's characters and is valid only as long as they are. Line
// breaks are not trimmed here, unlike in is_version_text.
std::string_view trimmed(std::string_view text) {
    const auto space = [](char c) { return c == ' ' || c == '\t'; };
    while (!text.empty() && space(text.front())) text.remove_prefix(1);
    while (!text.empty() && space(text.back())) text.remove_suffix(1);
    return text;
}

// The charset parameter of a Content-Type value, lower-cased; empty if none.
std::string charset_label(std::string_view content_type) {
    // The search starts at the first semicolon, so the media type itself is never taken for a
    // parameter.
    size_t semicolon = content_type.find(';');
    while (semicolon != std::string_view::npos) {
        std::string_view rest = content_type.substr(semicolon + 1);
        const size_t next = rest.find(';');
        std::string_view parameter = rest.substr(0, next);
        // `next` counts from the start of `rest`, hence the offset. In "text/html; charset=x; a=b"
        // the semicolon is at 9 and next is 10, giving 20, the second semicolon. This must come
        // before the `continue`s below, or a skipped parameter would be looked at forever.
        semicolon = next == std::string_view::npos ? next : semicolon + 1 + next;

        const size_t equals = parameter.find('=');
        if (equals == std::string_view::npos) continue;
        if (lowered(trimmed(parameter.substr(0, equals))) != "charset") continue;
        std::string_view value = trimmed(parameter.substr(equals + 1));
        // For a quoted value, the text up to the closing quote counts; if that quote is missing,
        // find gives npos and the rest is kept. The first charset parameter decides, even when its
        // value is empty.
        if (value.size() >= 2 && value.front() == '"') {
            value.remove_prefix(1);
            value = value.substr(0, value.find('"'));
        }
        return lowered(trimmed(value));
    }
    return {};
}

// Compares exactly, so the label must already be lower-cased, as charset_label returns it. An
// empty label matches no entry and ends at the UTF-8 default.
Charset charset_for(std::string_view label) {
    // clang-format off
    static constexpr std::array<std::pair<std::string_view, Charset>, 24> labels{{
        {"utf-8", Charset::utf8}, {"utf8", Charset::utf8}, {"unicode-1-1-utf-8", Charset::utf8},
        {"us-ascii", Charset::ascii}, {"ascii", Charset::ascii}, {"ansi_x3.4-1968", Charset::ascii},
        {"iso646-us", Charset::ascii}, {"us", Charset::ascii}, {"cp367", Charset::ascii},
        {"ibm367", Charset::ascii}, {"csascii", Charset::ascii},
        {"iso-8859-1", Charset::latin1}, {"iso8859-1", Charset::latin1}, {"iso_8859-1", Charset::latin1},
        {"iso_8859-1:1987", Charset::latin1}, {"latin1", Charset::latin1}, {"latin-1", Charset::latin1},
        {"l1", Charset::latin1}, {"cp819", Charset::latin1}, {"ibm819", Charset::latin1},
        {"csisolatin1", Charset::latin1},
        {"windows-1252", Charset::cp1252}, {"cp1252", Charset::cp1252}, {"x-cp1252", Charset::cp1252},
    }};
    // clang-format on
    for (const auto& [name, charset] : labels) {
        if (name == label) return charset;
    }
    return Charset::utf8;
}

constexpr char32_t REPLACEMENT_CHARACTER = 0xFFFD;

// windows-1252 at 0x80..0x9F; the five bytes it leaves undefined (0 here) decode as U+FFFD.
// clang-format off
constexpr std::array<char32_t, 32> CP1252_HIGH{
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,  // 0x80
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,       // 0x88
    0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  // 0x90
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178,  // 0x98
};
// clang-format on

void append_utf8(std::string& out, char32_t cp) { utf8::append(out, cp); }

// Copies well-formed UTF-8 through and puts one U+FFFD in place of each
// maximal ill-formed part (an unexpected byte, or a sequence cut short), so a
// broken sequence never swallows the valid bytes after it.
std::string sanitized_utf8(std::string_view in) {
    std::string out;
    out.reserve(in.size());
    size_t i = 0;
    while (i < in.size()) {
        const auto lead = static_cast<std::uint8_t>(in[i]);
        if (lead < 0x80) {
            out += static_cast<char>(lead);
            ++i;
            continue;
        }
        size_t length = 0;
        std::uint8_t low = 0x80;
        std::uint8_t high = 0xBF;  // allowed range of the second byte
        // 0xC0 and 0xC1 are left out because they could only begin overlong forms of ASCII. They,
        // stray continuation bytes and 0xF5 upwards keep length 0 and become one U+FFFD each.
        if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3;
            if (lead == 0xE0) low = 0xA0;   // no overlong forms
            if (lead == 0xED) high = 0x9F;  // no surrogates
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4;
            if (lead == 0xF0) low = 0x90;   // no overlong forms
            if (lead == 0xF4) high = 0x8F;  // nothing past U+10FFFF
        }
        if (length == 0) {
            append_utf8(out, REPLACEMENT_CHARACTER);
            ++i;
            continue;
        }
        size_t good = 1;
        while (good < length && i + good < in.size()) {
            const auto byte = static_cast<std::uint8_t>(in[i + good]);
            // The narrowed range concerns the second byte only; later bytes take the full 0x80 to
            // 0xBF. For ED A0 80, a surrogate, A0 is above 0x9F, so the lead is replaced alone and
            // the two other bytes are then replaced one by one.
            const std::uint8_t min = good == 1 ? low : 0x80;
            const std::uint8_t max = good == 1 ? high : 0xBF;
            if (byte < min || byte > max) break;
            ++good;
        }
        if (good == length) {
            out.append(in.substr(i, length));
        } else {
            append_utf8(out, REPLACEMENT_CHARACTER);
        }
        // Skips only the bytes that fitted, so the one that broke the sequence is read again as a
        // lead. E2 82 41 gives good = 2, one U+FFFD, and then "A". As `good` is at least 1, the
        // loop always moves on.
        i += good;
    }
    return out;
}

}  // namespace

std::string decode_to_utf8(std::string_view body, std::string_view content_type) {
    const Charset charset = charset_for(charset_label(content_type));
    // The remaining charsets use one byte per character, so below each byte is converted on its
    // own.
    if (charset == Charset::utf8) return sanitized_utf8(body);

    std::string out;
    out.reserve(body.size());
    for (const char c : body) {
        const auto byte = static_cast<std::uint8_t>(c);
        if (byte < 0x80) {
            out += c;
        } else if (charset == Charset::ascii) {
            append_utf8(out, REPLACEMENT_CHARACTER);
        } else if (charset == Charset::cp1252 && byte < 0xA0) {
            // The table starts at 0x80: byte 0x80 reads entry 0, U+20AC, while 0x81 reads a 0 and
            // becomes U+FFFD.
            const char32_t cp = CP1252_HIGH[byte - 0x80];
            append_utf8(out, cp != 0 ? cp : REPLACEMENT_CHARACTER);
        } else {
            // Here the byte value is the code point: all high bytes of latin1, and those of cp1252
            // from 0xA0. 0xE9 becomes U+00E9, written as C3 A9.
            append_utf8(out, byte);
        }
    }
    return out;
}

std::string extract_body_text(std::string_view html) {
    static constexpr std::string_view open_tag = "<body>";
    static constexpr std::string_view close_tag = "</body>";

    const size_t open = html.find(open_tag);
    if (open == std::string_view::npos) return {};
    std::string_view text = html.substr(open + open_tag.size());
    // npos is the largest size_t, so a tag that is not found loses to one that is; with neither
    // found, substr takes the whole rest.
    const size_t end = std::min(text.find(close_tag), text.find(open_tag));
    text = text.substr(0, end);

    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        // Looks one byte ahead, so "a\r\r\nb" keeps its first CR and loses the pair, giving
        // "a\rb".
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
            ++i;
            continue;
        }
        out += text[i];
    }
    return out;
}

// Trims only its own view; the caller's text keeps its surrounding white space.
bool is_version_text(std::string_view text) {
    const auto space = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (!text.empty() && space(text.front())) text.remove_prefix(1);
    while (!text.empty() && space(text.back())) text.remove_suffix(1);
    if (text.empty()) return false;

    std::size_t characters = 0;
    bool digit = false;
    std::size_t i = 0;
    while (i < text.size()) {
        // Counts characters, not bytes, and before decoding: the 65th ends the check, so a long
        // page is not read to its end.
        if (++characters > MAX_VERSION_CHARACTERS) return false;
        const auto lead = static_cast<std::uint8_t>(text[i]);
        if (lead < 0x80) {
            const char c = text[i++];
            const bool alnum = (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
            digit = digit || (c >= '0' && c <= '9');
            if (!alnum && c != '.' && c != '-' && c != '+' && c != '_') return false;
            continue;
        }
        // The text is valid UTF-8 (decode_to_utf8 made it so): the length
        // follows from the lead byte.
        const std::size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
        // Keeps the loop below from reading past the end if the last sequence is cut short.
        if (i + length > text.size()) return false;
        // Masks off the length marker of the lead, then adds six bits per following byte. C3 A9
        // gives 0x03, then 0x03 << 6 | 0x29 = 0xE9, which is accepted.
        char32_t cp = lead & (length == 2 ? 0x1F : length == 3 ? 0x0F : 0x07);
        for (std::size_t k = 1; k < length; ++k) cp = (cp << 6) | (static_cast<std::uint8_t>(text[i + k]) & 0x3F);
        i += length;
        // C1 controls, the no-break and other spaces, the replacement
        // character, the byte-order mark, line and paragraph separators.
        if (cp < 0xA1 || cp == REPLACEMENT_CHARACTER || cp == 0xFEFF || (cp >= 0x2000 && cp <= 0x206F) || cp == 0x3000)
            return false;
    }
    // Only ASCII digits set this, so a lone word such as "beta" is refused although its characters
    // are allowed.
    return digit;
}

std::string fetch_newest_firmware_version(std::string_view url, const FetchOptions& options,
                                          const std::function<bool()>& waiting) {
    return fetch_version(url, options, waiting).version;
}

namespace {

FetchResult failed(FetchFailure failure, std::string detail) { return {{}, failure, std::move(detail)}; }

// The kind of a transfer that did not complete. A host whose name cannot be
// looked up, or that no network reaches, means no way out; a host that is
// reached but refuses, stays silent or fails the certificate check did not
// answer.
FetchFailure kind_of(CURLcode code, long os_error) {
    // `os_error` matters only for a failed connection, where libcurl has one code for both cases:
    // ENETUNREACH means no_network, ECONNREFUSED no_answer. Time-outs and certificate errors take
    // the default.
    switch (code) {
        case CURLE_COULDNT_RESOLVE_HOST:
        case CURLE_COULDNT_RESOLVE_PROXY:
            return FetchFailure::no_network;
        case CURLE_COULDNT_CONNECT:
            return os_error == ENETUNREACH || os_error == EHOSTUNREACH || os_error == ENETDOWN
                       ? FetchFailure::no_network
                       : FetchFailure::no_answer;
        // Both codes belong to the size limit: libcurl can refuse by the announced length, while
        // collect_body stops a reply that grows too large without announcing it. The write error
        // also comes when collect_body could not get memory.
        case CURLE_WRITE_ERROR:
        case CURLE_FILESIZE_EXCEEDED:
            // The reply grew past MAX_REPLY_BYTES: whatever it is, not the page.
            return FetchFailure::no_version;
        default:
            return FetchFailure::no_answer;
    }
}

}  // namespace

FetchResult fetch_version(std::string_view url, const FetchOptions& options, const std::function<bool()>& waiting) {
    // Covers the whole request, so a failed allocation or an exception from `waiting` also becomes
    // a result; the owning handles are freed on the way out.
    try {
        if (const std::string problem = curl_problem(); !problem.empty())
            return failed(FetchFailure::unavailable, problem);
        EasyHandle easy{curl().easy_init()};
        if (!easy) return failed(FetchFailure::unavailable, "curl_easy_init failed");

        // libcurl sends "Accept: */*" unless told otherwise; an empty value removes it.
        HeaderList headers;
        for (const char* line : {"User-Agent: Mozilla/5.0", "Accept:"}) {
            // On failure append gives null and leaves the old list with `headers`, which frees it.
            // On success the list may have the same head as before, so `headers` must let go
            // first: reset alone would free the list it had just stored.
            curl_slist* grown = curl().slist_append(headers.get(), line);
            if (grown == nullptr) return failed(FetchFailure::unavailable, "curl_slist_append failed");
            (void)headers.release();
            headers.reset(grown);
        }
        std::string body;
        // A string_view need not end in a NUL, which the C option requires, so the address is
        // copied.
        const std::string url_text(url);
        CURL* handle = easy.get();
        bool ok = true;
        // Remembers the first refusal; later calls are still made but cannot turn `ok` back to
        // true. The single check before perform thus covers each option, including the certificate
        // and protocol ones.
        const auto set = [&ok](CURLcode code) { ok = ok && code == CURLE_OK; };
        set(curl().easy_setopt(handle, CURLOPT_URL, url_text.c_str()));
#if LIBCURL_VERSION_NUM >= 0x075500
        set(curl().easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "https,http"));
#else
        set(curl().easy_setopt(handle, CURLOPT_PROTOCOLS, long{CURLPROTO_HTTPS | CURLPROTO_HTTP}));
#endif
        set(curl().easy_setopt(handle, CURLOPT_HTTPGET, 1L));
        set(curl().easy_setopt(handle, CURLOPT_HTTPHEADER, headers.get()));
        set(curl().easy_setopt(handle, CURLOPT_FOLLOWLOCATION, 0L));
        set(curl().easy_setopt(handle, CURLOPT_SSL_VERIFYPEER, 1L));
        set(curl().easy_setopt(handle, CURLOPT_SSL_VERIFYHOST, 2L));
        // CAPATH is cleared along with it, so that certificates in a default directory do not
        // count beside the given file.
        if (!options.ca_file.empty()) {
            set(curl().easy_setopt(handle, CURLOPT_CAINFO, options.ca_file.c_str()));
            set(curl().easy_setopt(handle, CURLOPT_CAPATH, static_cast<const char*>(nullptr)));
        }
        set(curl().easy_setopt(handle, CURLOPT_TIMEOUT_MS, options.timeout_ms));
        set(curl().easy_setopt(handle, CURLOPT_CONNECTTIMEOUT_MS, options.connect_timeout_ms));
        set(curl().easy_setopt(handle, CURLOPT_NOSIGNAL, 1L));
        set(curl().easy_setopt(handle, CURLOPT_MAXFILESIZE_LARGE, curl_off_t{MAX_REPLY_BYTES}));
        set(curl().easy_setopt(handle, CURLOPT_WRITEFUNCTION, &collect_body));
        set(curl().easy_setopt(handle, CURLOPT_WRITEDATA, &body));
        if (!ok) return failed(FetchFailure::unavailable, "libcurl refused an option");

        const std::optional<CURLcode> result = perform(handle, waiting);
        if (!result) return failed(FetchFailure::cancelled, "cancelled");
        if (*result != CURLE_OK) {
            // Stays 0 if getinfo fails or no system error was recorded; the detail is then
            // libcurl's message alone.
            long os_error = 0;
            (void)curl().easy_getinfo(handle, CURLINFO_OS_ERRNO, &os_error);
            std::string detail = curl().easy_strerror(*result);
            if (os_error != 0) detail += " (" + std::system_category().message(static_cast<int>(os_error)) + ")";
            return failed(kind_of(*result, os_error), std::move(detail));
        }

        long status = 0;
        if (curl().easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &status) != CURLE_OK)
            return failed(FetchFailure::no_answer, "no status");
        // For libcurl a transfer with an error page is still a success, so the status has to be
        // checked here. Redirects are not followed, so a 301 also ends as "status 301".
        if (status != 200) return failed(FetchFailure::no_answer, "status " + std::to_string(status));
        // Stays null when the reply has no such header; the empty text then passed on selects
        // UTF-8. The string belongs to the easy handle, which lives until this function returns.
        const char* content_type = nullptr;
        if (curl().easy_getinfo(handle, CURLINFO_CONTENT_TYPE, &content_type) != CURLE_OK)
            return failed(FetchFailure::no_answer, "no content type");

        // Decoding comes first because is_version_text counts on valid UTF-8.
        std::string text = extract_body_text(decode_to_utf8(body, content_type != nullptr ? content_type : ""));
        if (!is_version_text(text))
            return failed(FetchFailure::no_version, "the page answered without a version (" +
                                                        std::to_string(body.size()) + " bytes, " +
                                                        std::to_string(text.size()) + " of them body text)");
        return {std::move(text), FetchFailure::none, {}};
    } catch (const std::exception& e) {
        return failed(FetchFailure::unavailable, e.what());
    } catch (...) {
        return failed(FetchFailure::unavailable, "an unknown failure");
    }
}

}  // namespace lumen::web
