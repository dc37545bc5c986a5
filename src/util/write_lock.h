// One lock of the program's own around every write to the remote's settings
// file and to the program's folders, so that two of our processes (a window
// and --apply, say) never write at the same time and neither loses the other's
// change halfway.
//
// The lock is the system's lock on the file `write.lock` in the data folder
// (flock on Unix, LockFileEx on Windows): the system lets go of it when the
// process ends, however it ends, so a lock left by a killed process never
// blocks the next one. Within one process the lock nests: a write path that
// holds it may call another that takes it again. Other threads of the same
// process wait for the holder as another process would.
//
//     auto lock = WriteLock::take();
//     if (!lock) return fail(lock.error());   // nothing was written
//     ... write ...
#pragma once

#include <chrono>
#include <expected>
#include <filesystem>
#include <string>

namespace lumen {

class WriteLock {
public:
    // Long enough for another process's save (a sync to a slow stick takes a
    // few seconds), short enough that a window does not seem to hang.
    static constexpr std::chrono::milliseconds DEFAULT_WAIT{5000};

    // Takes the lock, waiting at most `wait` while another process (or
    // thread) holds it. The failure says why, in plain words, ending in
    // "nothing was written".
    static std::expected<WriteLock, std::string> take(std::chrono::milliseconds wait = DEFAULT_WAIT);

    // The lock's file (in the data folder).
    static std::filesystem::path file();

    WriteLock(WriteLock&& other) noexcept;
    WriteLock& operator=(WriteLock&& other) noexcept;
    WriteLock(const WriteLock&) = delete;
    WriteLock& operator=(const WriteLock&) = delete;
    // Lets go (the last one of this process lets the other processes in).
    ~WriteLock();

private:
    WriteLock() = default;
    void release();
    bool held_ = false;
};

}  // namespace lumen
