// Loaded into the program with LD_PRELOAD: ends the process with a line on
// standard error when anything writes the environment (setenv, unsetenv,
// putenv, clearenv) while the window's start-up helper thread runs. The
// helper is known by its first call, FcInit on a thread other than the main
// one, and has ended once it is joined; glibc's environment table is no
// place for one thread to write while another reads it.
#include <dlfcn.h>
#include <pthread.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>

namespace {

std::atomic<bool> g_helper_runs{false};
pthread_t g_helper;

template <typename Function>
Function real(const char* name) {
    return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

void refuse(const char* call, const char* what) {
    if (!g_helper_runs.load()) return;
    std::fprintf(stderr, "environment written while the start-up helper runs: %s(%s)\n", call, what ? what : "");
    std::fflush(stderr);
    std::abort();
}

}  // namespace

extern "C" {

int FcInit() {
    if (getpid() != gettid()) {
        g_helper = pthread_self();
        g_helper_runs.store(true);
    }
    static const auto next = real<int (*)()>("FcInit");
    return next ? next() : 0;
}

int pthread_join(pthread_t thread, void** result) {
    static const auto next = real<int (*)(pthread_t, void**)>("pthread_join");
    const int status = next(thread, result);
    if (status == 0 && g_helper_runs.load() && pthread_equal(thread, g_helper)) g_helper_runs.store(false);
    return status;
}

int setenv(const char* name, const char* value, int overwrite) noexcept {
    refuse("setenv", name);
    static const auto next = real<int (*)(const char*, const char*, int)>("setenv");
    return next(name, value, overwrite);
}

int unsetenv(const char* name) noexcept {
    refuse("unsetenv", name);
    static const auto next = real<int (*)(const char*)>("unsetenv");
    return next(name);
}

int putenv(char* text) noexcept {
    refuse("putenv", text);
    static const auto next = real<int (*)(char*)>("putenv");
    return next(text);
}

int clearenv() noexcept {
    refuse("clearenv", nullptr);
    static const auto next = real<int (*)()>("clearenv");
    return next();
}

}  // extern "C"
