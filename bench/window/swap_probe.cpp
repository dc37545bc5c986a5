// A probe loaded with LD_PRELOAD into the program under measurement, which
// stays unchanged: it notes when the program presents its first frame
// (milliseconds since the process started) and how many frames it has
// presented, and when it presented the latest, rewriting
// "first_swap_ms=N swaps=M last_swap_ms=L" to $SWAP_PROBE_OUT at every swap of
// the buffers (GLX or EGL).
#include <dlfcn.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

namespace {

double first_ms = -1;
double last_ms = -1;
long swaps = 0;

// Milliseconds since the kernel started this process.
double ms_since_start() {
    char buffer[1024] = {};
    std::FILE* stat = std::fopen("/proc/self/stat", "r");
    if (stat == nullptr) return -1;
    const std::size_t read = std::fread(buffer, 1, sizeof buffer - 1, stat);
    std::fclose(stat);
    buffer[read] = '\0';
    const char* field = std::strrchr(buffer, ')');
    if (field == nullptr) return -1;
    // Field 22 is the start time. The text after ')' begins with the space
    // before field 3; twenty more spaces on is the one before field 22.
    for (int n = 3; n <= 22 && field != nullptr; ++n) field = std::strchr(field + 1, ' ');
    if (field == nullptr) return -1;
    const unsigned long long start = std::strtoull(field + 1, nullptr, 10);
    timespec now{};
    clock_gettime(CLOCK_BOOTTIME, &now);
    return (static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9 -
            static_cast<double>(start) / static_cast<double>(sysconf(_SC_CLK_TCK))) *
           1000.0;
}

void note_swap() {
    ++swaps;
    last_ms = ms_since_start();
    if (first_ms < 0) first_ms = last_ms;
    const char* out = std::getenv("SWAP_PROBE_OUT");
    if (out == nullptr) return;
    std::FILE* file = std::fopen(out, "w");
    if (file == nullptr) return;
    std::fprintf(file, "first_swap_ms=%.0f swaps=%ld last_swap_ms=%.0f\n", first_ms, swaps, last_ms);
    std::fclose(file);
}

template <typename Function>
Function next(const char* name) {
    return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

}  // namespace

extern "C" {

void glXSwapBuffers(void* display, unsigned long drawable) {
    static const auto real = next<void (*)(void*, unsigned long)>("glXSwapBuffers");
    note_swap();
    if (real != nullptr) real(display, drawable);
}

unsigned int eglSwapBuffers(void* display, void* surface) {
    static const auto real = next<unsigned int (*)(void*, void*)>("eglSwapBuffers");
    note_swap();
    return real != nullptr ? real(display, surface) : 0;
}

}  // extern "C"
