#include "util/write_lock.h"

#include <condition_variable>
#include <mutex>
#include <thread>
#include <utility>

#include <fmt/format.h>

#include "util/paths.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/file.h>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>
#endif

namespace lumen {

namespace {

std::string shown(const std::filesystem::path& path) {
    const std::u8string text = path.u8string();
    return {text.begin(), text.end()};
}

// This process's hold on the lock: which thread has it, how many times, and
// the open lock file while anyone does.
struct Hold {
    std::mutex mutex;
    std::condition_variable released;
    std::thread::id holder;
    int depth = 0;
    bool taking = false;  // a thread is waiting for the file's lock, without the mutex
#ifdef _WIN32
    HANDLE file = INVALID_HANDLE_VALUE;
#else
    int file = -1;
#endif
};

Hold& hold() {
    static Hold instance;
    return instance;
}

#ifdef _WIN32
std::string system_message(DWORD error) {
    char* text = nullptr;
    const DWORD length =
        ::FormatMessageA(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                         nullptr, error, 0, reinterpret_cast<char*>(&text), 0, nullptr);
    std::string message = length ? std::string(text, length) : fmt::format("error {}", error);
    if (text) ::LocalFree(text);
    while (!message.empty() && (message.back() == '\n' || message.back() == '\r')) message.pop_back();
    return message;
}
#endif

// Opens the lock file and locks it, trying until `deadline`. Gives the
// reason when it cannot.
std::expected<void, std::string> lock_file(Hold& state, std::chrono::steady_clock::time_point deadline,
                                           std::chrono::milliseconds wait) {
    if (auto made = paths::ensure_data_folder(); !made) return std::unexpected(made.error() + "; nothing was written");
    const std::filesystem::path path = WriteLock::file();
#ifdef _WIN32
    const HANDLE file = ::CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                      nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return std::unexpected(fmt::format("cannot open the write lock {}: {}; nothing was written", shown(path),
                                           system_message(::GetLastError())));
    for (;;) {
        OVERLAPPED at{};
        if (::LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &at)) break;
        const DWORD error = ::GetLastError();
        if (error != ERROR_LOCK_VIOLATION && error != ERROR_IO_PENDING) {
            ::CloseHandle(file);
            return std::unexpected(
                fmt::format("cannot lock {}: {}; nothing was written", shown(path), system_message(error)));
        }
#else
    // Never through a link: the lock file is ours, in our folder.
    int file;
    do {
        file = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NOCTTY | O_NONBLOCK, 0600);
    } while (file < 0 && errno == EINTR);
    if (file < 0)
        return std::unexpected(
            fmt::format("cannot open the write lock {}: {}; nothing was written", shown(path), std::strerror(errno)));
    for (;;) {
        if (::flock(file, LOCK_EX | LOCK_NB) == 0) break;
        const int error = errno;
        if (error != EWOULDBLOCK && error != EINTR) {
            ::close(file);
            return std::unexpected(
                fmt::format("cannot lock {}: {}; nothing was written", shown(path), std::strerror(error)));
        }
#endif
        if (std::chrono::steady_clock::now() >= deadline) {
#ifdef _WIN32
            ::CloseHandle(file);
#else
            ::close(file);
#endif
            return std::unexpected(fmt::format(
                "another copy of Lumenstave Configuration kept writing for {:.1f} s (it holds {}); nothing was "
                "written, try again",
                std::chrono::duration<double>(wait).count(), shown(path)));
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    state.file = file;
    return {};
}

}  // namespace

std::filesystem::path WriteLock::file() { return paths::data_dir() / "write.lock"; }

std::expected<WriteLock, std::string> WriteLock::take(std::chrono::milliseconds wait) {
    const auto deadline = std::chrono::steady_clock::now() + wait;
    Hold& state = hold();
    std::unique_lock guard(state.mutex);
    const auto me = std::this_thread::get_id();
    if (state.depth > 0 && state.holder == me) {
        ++state.depth;
        WriteLock lock;
        lock.held_ = true;
        return lock;
    }
    if (!state.released.wait_until(guard, deadline, [&] { return state.depth == 0 && !state.taking; }))
        return std::unexpected(
            fmt::format("another part of the program kept writing for {:.1f} s; nothing was written, try again",
                        std::chrono::duration<double>(wait).count()));
    // The wait for another process goes on without the mutex, so that the
    // other threads keep their own bounded waits.
    state.taking = true;
    guard.unlock();
    auto locked = lock_file(state, deadline, wait);
    guard.lock();
    state.taking = false;
    if (!locked) {
        state.released.notify_all();
        return std::unexpected(locked.error());
    }
    state.holder = me;
    state.depth = 1;
    WriteLock lock;
    lock.held_ = true;
    return lock;
}

WriteLock::WriteLock(WriteLock&& other) noexcept : held_(std::exchange(other.held_, false)) {}

WriteLock& WriteLock::operator=(WriteLock&& other) noexcept {
    if (this != &other) {
        release();
        held_ = std::exchange(other.held_, false);
    }
    return *this;
}

WriteLock::~WriteLock() { release(); }

void WriteLock::release() {
    if (!std::exchange(held_, false)) return;
    Hold& state = hold();
    std::lock_guard guard(state.mutex);
    if (--state.depth > 0) return;
#ifdef _WIN32
    OVERLAPPED at{};
    ::UnlockFileEx(state.file, 0, 1, 0, &at);
    ::CloseHandle(state.file);
    state.file = INVALID_HANDLE_VALUE;
#else
    // Closing the last descriptor lets go of the lock.
    ::close(state.file);
    state.file = -1;
#endif
    state.holder = {};
    state.released.notify_all();
}

}  // namespace lumen
