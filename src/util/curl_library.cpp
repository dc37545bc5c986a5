/*
 * Fills a table of libcurl function pointers: from the linked functions on Windows, through dlopen
 * and dlsym elsewhere. The runtime path is all or nothing, so a caller gets either a table with
 * each pointer set or a text with the loader's reason. curl_library() keeps the first outcome in a
 * static and hands out a reference to it.
 */
#include "util/curl_library.h"

#include <utility>

#ifndef _WIN32
#include <dlfcn.h>
#endif

namespace lumen::web {

#ifdef _WIN32

// Windows builds link libcurl as before: the table holds the linked functions.
CurlLoad load_curl_library(const char* /*name*/) {
    return CurlFunctions{
        .global_init = &curl_global_init,
        .easy_init = &curl_easy_init,
        .easy_setopt = &curl_easy_setopt,
        .easy_perform = &curl_easy_perform,
        .easy_getinfo = &curl_easy_getinfo,
        .easy_cleanup = &curl_easy_cleanup,
        .easy_strerror = &curl_easy_strerror,
        .slist_append = &curl_slist_append,
        .slist_free_all = &curl_slist_free_all,
        .multi_init = &curl_multi_init,
        .multi_add_handle = &curl_multi_add_handle,
        .multi_remove_handle = &curl_multi_remove_handle,
        .multi_perform = &curl_multi_perform,
        .multi_info_read = &curl_multi_info_read,
        .multi_poll = &curl_multi_poll,
        .multi_cleanup = &curl_multi_cleanup,
    };
}

#else

namespace {

std::string failure(const char* name) {
    // dlerror() also clears the message it returns, so it is called once and its result kept; a
    // second call could give null.
    const char* reason = dlerror();
    return std::string("the network library ") + name +
           " could not be loaded: " + (reason != nullptr ? reason : "no reason given");
}

// Sets `target` to the library's function `symbol`; false if it has none.
template <typename Function>
bool resolve(void* library, const char* symbol, Function& target) {
    (void)dlerror();
    // The error state was cleared just before, so a message found after a null result belongs to
    // this lookup.
    void* address = dlsym(library, symbol);
    if (address == nullptr) return false;
    target = reinterpret_cast<Function>(address);
    return true;
}

}  // namespace

CurlLoad load_curl_library(const char* name) {
    // RTLD_NOW binds the library's own undefined symbols here, so a missing one fails the open and
    // not a later curl call. RTLD_LOCAL keeps its symbols out of the lookups of libraries loaded
    // afterwards.
    void* library = dlopen(name, RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) return std::unexpected(failure(name));

    CurlFunctions f;
    bool complete = true;
    const auto need = [&](const char* symbol, auto& target) {
        // The && skips resolve() after the first failure. Another lookup would clear dlerror(),
        // and failure() could no longer name the missing symbol.
        complete = complete && resolve(library, symbol, target);
    };
    need("curl_global_init", f.global_init);
    need("curl_easy_init", f.easy_init);
    need("curl_easy_setopt", f.easy_setopt);
    need("curl_easy_perform", f.easy_perform);
    need("curl_easy_getinfo", f.easy_getinfo);
    need("curl_easy_cleanup", f.easy_cleanup);
    need("curl_easy_strerror", f.easy_strerror);
    need("curl_slist_append", f.slist_append);
    need("curl_slist_free_all", f.slist_free_all);
    need("curl_multi_init", f.multi_init);
    need("curl_multi_add_handle", f.multi_add_handle);
    need("curl_multi_remove_handle", f.multi_remove_handle);
    need("curl_multi_perform", f.multi_perform);
    need("curl_multi_info_read", f.multi_info_read);
    need("curl_multi_poll", f.multi_poll);
    need("curl_multi_cleanup", f.multi_cleanup);
    if (!complete) {
        // Taken before dlclose(), which may replace the pending dlerror() message.
        std::string reason = failure(name);
        dlclose(library);
        return std::unexpected(std::move(reason));
    }
    // The handle stays open on purpose, because the pointers in the table lead into the library.
    return f;
}

#endif

const CurlLoad& curl_library() {
    // A failure is cached like a success, so a library installed later is not found until the
    // program restarts.
    static const CurlLoad loaded = load_curl_library(CURL_LIBRARY_NAME);
    return loaded;
}

}  // namespace lumen::web
