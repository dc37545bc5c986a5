// libcurl, opened at the first request instead of being linked: the library
// and the ones it pulls in (TLS, HTTP/2, LDAP, SSH, Kerberos) cost every start
// a few megabytes and the time to link them, and only the version check needs
// them. curl's header still gives the types and the constants.
#pragma once

#include <expected>
#include <string>

#include <curl/curl.h>

namespace lumen::web {

// The name the library is opened by: the soname of curl's ABI 4.
inline constexpr const char* CURL_LIBRARY_NAME = "libcurl.so.4";

// Every curl function the version check calls, with the types of curl's own
// declarations (curl_easy_setopt and curl_easy_getinfo take `...`).
struct CurlFunctions {
    decltype(&::curl_global_init) global_init = nullptr;
    decltype(&::curl_easy_init) easy_init = nullptr;
    decltype(&::curl_easy_setopt) easy_setopt = nullptr;
    decltype(&::curl_easy_perform) easy_perform = nullptr;
    decltype(&::curl_easy_getinfo) easy_getinfo = nullptr;
    decltype(&::curl_easy_cleanup) easy_cleanup = nullptr;
    decltype(&::curl_easy_strerror) easy_strerror = nullptr;
    decltype(&::curl_slist_append) slist_append = nullptr;
    decltype(&::curl_slist_free_all) slist_free_all = nullptr;
    decltype(&::curl_multi_init) multi_init = nullptr;
    decltype(&::curl_multi_add_handle) multi_add_handle = nullptr;
    decltype(&::curl_multi_remove_handle) multi_remove_handle = nullptr;
    decltype(&::curl_multi_perform) multi_perform = nullptr;
    decltype(&::curl_multi_info_read) multi_info_read = nullptr;
    decltype(&::curl_multi_poll) multi_poll = nullptr;
    decltype(&::curl_multi_cleanup) multi_cleanup = nullptr;
};

// The functions, or why they could not be had ("the network library
// libcurl.so.4 could not be loaded: ...").
using CurlLoad = std::expected<CurlFunctions, std::string>;

// CURL_LIBRARY_NAME, opened and resolved by the first call; every later call,
// from any thread, gives that same outcome. The library is never closed.
const CurlLoad& curl_library();

// Opens the library `name` and resolves every function, on each call. A
// library that lacks one of them is closed again. curl_library() is the one
// the program uses; this is for trying other names.
CurlLoad load_curl_library(const char* name);

}  // namespace lumen::web
