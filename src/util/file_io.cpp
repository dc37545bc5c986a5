#include "util/file_io.h"

#ifdef LUMEN_FAULT_INJECTION
#include "file_io_faults.h"
#endif

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <fmt/format.h>
#include <sys/stat.h>
#include <sys/types.h>

#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <io.h>
#include <process.h>
#include <share.h>
#include <windows.h>
#else
#include <cstdio>
#include <sys/statvfs.h>
#include <unistd.h>
#endif

namespace lumen::file_io {

namespace {

std::string worked_on;  // the file the running operation works on

// ---------------------------------------------------------------------------
// Fault injection, compiled into the tests' copy of this unit only (see
// tests/support/file_io_faults.h); everything runs on one thread.

#ifdef LUMEN_FAULT_INJECTION
using Step = testing::Step;

struct Injection {
    Step step = Step::open;
    int error = 0;
    int skip = 0;       // calls of the step that still succeed
    int times = 0;      // calls that fail after those; 0: not armed
    std::string path;   // only calls while this file is worked on; empty: any
    int unplug_at = 0;  // from this low-level call on every call fails; 0: never
    int calls = 0;      // low-level calls since arming
};
Injection injection;

bool injected(Step step) {
    ++injection.calls;
    if (injection.unplug_at > 0 && injection.calls >= injection.unplug_at) {
        errno = injection.error;
        return true;
    }
    if (injection.times == 0 || injection.step != step) return false;
    if (!injection.path.empty() && injection.path != worked_on) return false;
    if (injection.skip > 0) {
        --injection.skip;
        return false;
    }
    --injection.times;
    errno = injection.error;
    return true;
}
#else
enum class Step { open, read, reserve, write, truncate, sync, close, remove, rename };
constexpr bool injected(Step) { return false; }
#endif

// ---------------------------------------------------------------------------
// The system calls we need, each failing with errno set.

std::filesystem::path fs_path(const std::string& utf8) { return {std::u8string(utf8.begin(), utf8.end())}; }

enum class Access { read, write, create };

int open_file(const std::string& path, Access access) {
    if (injected(Step::open)) return -1;
#ifdef _WIN32
    int flags = _O_BINARY | _O_NOINHERIT;
    if (access == Access::read) flags |= _O_RDONLY;
    if (access == Access::write) flags |= _O_RDWR;
    if (access == Access::create) flags |= _O_RDWR | _O_CREAT | _O_EXCL;
    int fd = -1;
    const errno_t error = ::_wsopen_s(&fd, fs_path(path).c_str(), flags, _SH_DENYNO, _S_IREAD | _S_IWRITE);
    if (error != 0) {
        errno = error;
        return -1;
    }
    return fd;
#else
    // Non-blocking, so that a FIFO in place of the file cannot hang the open;
    // the caller checks what was opened before it reads or writes.
    int flags = O_NONBLOCK | O_CLOEXEC | O_NOCTTY;
    if (access == Access::read) flags |= O_RDONLY;
    if (access == Access::write) flags |= O_RDWR;
    if (access == Access::create) flags |= O_RDWR | O_CREAT | O_EXCL;
    int fd;
    do {
        fd = ::open(path.c_str(), flags, 0666);
    } while (fd < 0 && errno == EINTR);
    return fd;
#endif
}

enum class Kind { regular, folder, other };
struct Info {
    Kind kind = Kind::other;
    std::uint64_t size = 0;
};

std::optional<Info> stat_open_file(int fd) {
#ifdef _WIN32
    struct _stat64 st {};
    if (::_fstat64(fd, &st) != 0) return std::nullopt;
    const auto type = st.st_mode & _S_IFMT;
    return Info{type == _S_IFREG   ? Kind::regular
                : type == _S_IFDIR ? Kind::folder
                                   : Kind::other,
                static_cast<std::uint64_t>(st.st_size)};
#else
    struct stat st {};
    if (::fstat(fd, &st) != 0) return std::nullopt;
    return Info{S_ISREG(st.st_mode)   ? Kind::regular
                : S_ISDIR(st.st_mode) ? Kind::folder
                                      : Kind::other,
                static_cast<std::uint64_t>(st.st_size)};
#endif
}

// Reads up to `size` bytes; -1 on failure.
long long read_some(int fd, char* data, std::size_t size) {
    if (injected(Step::read)) return -1;
#ifdef _WIN32
    return ::_read(fd, data, static_cast<unsigned>(std::min<std::size_t>(size, 1u << 30)));
#else
    ssize_t n;
    do {
        n = ::read(fd, data, size);
    } while (n < 0 && errno == EINTR);
    return n;
#endif
}

// Writes all of `bytes` at `offset`; `written`, when given, counts the bytes
// that reached the file, also when the write fails partway.
bool write_all_at(int fd, std::string_view bytes, std::uint64_t offset, std::uint64_t* written = nullptr) {
#ifdef _WIN32
    if (::_lseeki64(fd, static_cast<long long>(offset), SEEK_SET) < 0) return false;
#endif
    while (!bytes.empty()) {
        if (injected(Step::write)) return false;
#ifdef _WIN32
        const int n = ::_write(fd, bytes.data(), static_cast<unsigned>(std::min<std::size_t>(bytes.size(), 1u << 30)));
#else
        const ssize_t n = ::pwrite(fd, bytes.data(), bytes.size(), static_cast<off_t>(offset));
        if (n < 0 && errno == EINTR) continue;
#endif
        if (n < 0) return false;
        if (n == 0) {
            errno = EIO;
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
        offset += static_cast<std::uint64_t>(n);
        if (written != nullptr) *written += static_cast<std::uint64_t>(n);
    }
    return true;
}

bool resize_now(int fd, std::uint64_t size) {
#ifdef _WIN32
    const errno_t error = ::_chsize_s(fd, static_cast<long long>(size));
    if (error != 0) errno = error;
    return error == 0;
#else
    int result;
    do {
        result = ::ftruncate(fd, static_cast<off_t>(size));
    } while (result != 0 && errno == EINTR);
    return result == 0;
#endif
}

bool resize(int fd, std::uint64_t size) {
    if (injected(Step::truncate)) return false;
    return resize_now(fd, size);
}

bool has_room(const std::string& path, std::uint64_t bytes) {
    std::error_code ec;
    const auto space = std::filesystem::space(fs_path(path).parent_path(), ec);
    // A volume that cannot tell its free space may still take the bytes; the
    // write itself then fails if it cannot.
    if (ec) return true;
    if (space.available >= bytes) return true;
    errno = ENOSPC;
    return false;
}

// Makes sure the volume holds room for the file to grow from `from` to `to`
// bytes, so that a full volume fails here and not halfway through the write.
// The file's size does not change: a stop right after this leaves the old
// bytes alone, with no zeros after them. Where the file system cannot reserve
// without growing the file (or at all), the free space is checked instead.
bool reserve(int fd, const std::string& path, std::uint64_t from, std::uint64_t to) {
    if (to <= from) return true;
    if (injected(Step::reserve)) return false;
#ifdef __linux__
    int result;
    do {
        result = ::fallocate(fd, FALLOC_FL_KEEP_SIZE, 0, static_cast<off_t>(to));
    } while (result != 0 && errno == EINTR);
    if (result == 0) return true;
    if (errno != EOPNOTSUPP && errno != ENOSYS) return false;
#elif defined(__APPLE__)
    // macOS has no fallocate; F_PREALLOCATE reserves blocks past the end
    // without changing the size either. Contiguous if it can, else any.
    fstore_t store{F_ALLOCATECONTIG | F_ALLOCATEALL, F_PEOFPOSMODE, 0, static_cast<off_t>(to - from), 0};
    if (::fcntl(fd, F_PREALLOCATE, &store) == 0) return true;
    store.fst_flags = F_ALLOCATEALL;
    if (::fcntl(fd, F_PREALLOCATE, &store) == 0) return true;
    if (errno != ENOTSUP && errno != EINVAL) return false;
#else
    (void)fd;
#endif
    // Rounded up to whole 4 KiB blocks, the usual cluster size of a small FAT volume.
    const std::uint64_t block = 4096;
    const auto blocks = [&](std::uint64_t size) { return (size + block - 1) / block; };
    return has_room(path, (blocks(to) - blocks(from)) * block);
}

// Called on regular files only: a file system that cannot sync ("not
// supported") has nothing of ours to lose in a cache, so that is success.
bool sync_now(int fd) {
#ifdef _WIN32
    return ::_commit(fd) == 0;
#else
#ifdef __APPLE__
    // fsync on macOS leaves the data in the drive's own cache; F_FULLFSYNC
    // asks the drive to write it to the medium. Not every file system takes
    // it, and then fsync is what there is.
    if (::fcntl(fd, F_FULLFSYNC) == 0) return true;
#endif
    if (::fsync(fd) == 0) return true;
    return errno == EINVAL || errno == ENOTSUP || errno == EOPNOTSUPP;
#endif
}

bool sync(int fd) {
    if (injected(Step::sync)) return false;
    return sync_now(fd);
}

bool close_file(int fd) {
    const bool fail = injected(Step::close);
    const int error = errno;
#ifdef _WIN32
    const bool closed = ::_close(fd) == 0;
#else
    // After close, even with EINTR, the descriptor is gone on Linux.
    const bool closed = ::close(fd) == 0;
#endif
    if (fail) errno = error;
    return closed && !fail;
}

bool remove_file(const std::string& path) {
    if (injected(Step::remove)) return false;
#ifdef _WIN32
    return ::_wremove(fs_path(path).c_str()) == 0;
#else
    return ::unlink(path.c_str()) == 0;
#endif
}

// Syncs `fd`; with `on_thread`, on a helper thread while this thread calls
// `waiting` every 10 ms. The helper touches nothing but the descriptor, and
// hands back its result and errno through the atomics.
bool synced_while_waiting(int fd, const std::function<bool()>& waiting, bool on_thread) {
    if (!on_thread) return sync(fd);
    if (injected(Step::sync)) return false;
    std::atomic<bool> done = false;
    std::atomic<int> result = 0;  // 1 synced, -errno failed
    std::thread helper([&] {
        result = sync_now(fd) ? 1 : -errno;
        done = true;
    });
    (void)waiting();  // the sync has begun
    while (!done) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        (void)waiting();
    }
    helper.join();
    if (result == 1) return true;
    errno = -result;
    return false;
}

// The volume (or the owner's quota on it) is full.
bool no_room(int error) {
#ifdef EDQUOT
    if (error == EDQUOT) return true;
#endif
    return error == ENOSPC;
}

std::string describe(std::string_view what, const std::string& path, int error) {
    return fmt::format("cannot {} '{}': {}", what, path, std::strerror(error));
}

std::string not_regular(const std::string& path, Kind kind) {
    return kind == Kind::folder ? fmt::format("'{}' is a folder, not a file", path)
                                : fmt::format("'{}' is not a regular file", path);
}

std::string too_large(const std::string& path, std::uint64_t size, std::size_t limit) {
    return fmt::format("'{}' is too large ({} bytes; at most {} are read)", path, size, limit);
}

// Closes the descriptor on every path out of a scope, unless released.
class Descriptor {
public:
    explicit Descriptor(int fd) : fd_(fd) {}
    ~Descriptor() {
        if (fd_ >= 0) (void)close_file(fd_);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return fd_; }
    // Closes now and tells whether the close succeeded.
    bool close() { return close_file(std::exchange(fd_, -1)); }

private:
    int fd_;
};

// Reads from the current position to the end, at most `limit` bytes.
std::expected<std::string, std::string> read_to_end(int fd, const std::string& path, std::size_t limit) {
    std::string content;
    std::vector<char> buffer(64 * 1024);
    for (;;) {
        const long long n = read_some(fd, buffer.data(), buffer.size());
        if (n < 0) return std::unexpected(describe("read", path, errno));
        if (n == 0) return content;
        if (content.size() + static_cast<std::size_t>(n) > limit)
            return std::unexpected(too_large(path, content.size() + static_cast<std::size_t>(n), limit));
        content.append(buffer.data(), static_cast<std::size_t>(n));
    }
}

// Opens `path` and checks that it is a regular file.
std::expected<std::pair<int, Info>, std::string> open_regular(const std::string& path, Access access) {
    const int fd = open_file(path, access);
    if (fd < 0) {
        const int error = errno;
        std::error_code ec;
        if ((error == EACCES || error == EISDIR) && std::filesystem::is_directory(fs_path(path), ec))
            return std::unexpected(not_regular(path, Kind::folder));
        return std::unexpected(describe(access == Access::read ? "open" : "open for writing", path, error));
    }
    const auto info = stat_open_file(fd);
    if (!info || info->kind != Kind::regular) {
        const int error = errno;
        (void)close_file(fd);
        if (!info) return std::unexpected(describe("examine", path, error));
        return std::unexpected(not_regular(path, info->kind));
    }
    return std::pair{fd, *info};
}

}  // namespace

std::expected<std::string, std::string> read_regular_file(const std::string& path, std::size_t limit) {
    worked_on = path;
    auto opened = open_regular(path, Access::read);
    if (!opened) return std::unexpected(opened.error());
    Descriptor file(opened->first);
    if (opened->second.size > limit) return std::unexpected(too_large(path, opened->second.size, limit));
    return read_to_end(file.get(), path, limit);
}

std::expected<void, std::string> write_in_place(const std::string& path, std::string_view bytes) {
    worked_on = path;
    bool created = false;
    auto opened = open_regular(path, Access::write);
    if (!opened) {
        std::error_code ec;
        if (std::filesystem::exists(fs_path(path), ec) || ec)
            return std::unexpected(opened.error() + "; nothing was written");
        opened = open_regular(path, Access::create);
        if (!opened) return std::unexpected(opened.error() + "; nothing was written");
        created = true;
    }
    auto file = std::make_optional<Descriptor>(opened->first);
    if (opened->second.size > SETTINGS_FILE_LIMIT)
        return std::unexpected(too_large(path, opened->second.size, SETTINGS_FILE_LIMIT) +
                               " to be replaced; nothing was written");
    const auto old = read_to_end(file->get(), path, SETTINGS_FILE_LIMIT);
    if (!old) return std::unexpected(old.error() + "; nothing was written");

    // Puts the old state back: the old bytes at their old length, or no file
    // at all when this save created it. Gives an empty text on success.
    auto restore = [&]() -> std::string {
        if (created) {
            file.reset();
            return remove_file(path) ? std::string() : describe("remove", path, errno);
        }
        if (!file) {
            auto reopened = open_regular(path, Access::write);
            if (!reopened) return reopened.error();
            file.emplace(reopened->first);
        }
        if (!write_all_at(file->get(), *old, 0)) return describe("write", path, errno);
        if (!resize(file->get(), old->size())) return describe("truncate", path, errno);
        if (!sync(file->get())) return describe("sync", path, errno);
        if (!file->close()) return describe("close", path, errno);
        return {};
    };
    // Until a byte reached the file, it holds its old content whatever fails.
    bool touched = false;
    auto fail = [&](std::string cause) -> std::expected<void, std::string> {
        if (!touched) {
            if (!created) return std::unexpected(cause + "; nothing was written, the file keeps its old content");
            file.reset();
            if (remove_file(path)) return std::unexpected(cause + "; the new file was removed");
            return std::unexpected(cause + "; removing the new empty file failed too (" +
                                   describe("remove", path, errno) + ")");
        }
        const std::string restored = restore();
        if (restored.empty())
            return std::unexpected(cause + (created ? "; the new file was removed" : "; the old content was put back"));
        return std::unexpected(cause + "; putting the old content back failed too (" + restored +
                               "), so the file may hold a mix of the old and the new content");
    };

    if (!reserve(file->get(), path, old->size(), bytes.size())) {
        const int error = errno;
        if (no_room(error))
            return fail(fmt::format("no room on the volume for {} bytes in '{}': {}", bytes.size(), path,
                                    std::strerror(error)));
        return fail(
            fmt::format("cannot reserve room for {} bytes in '{}': {}", bytes.size(), path, std::strerror(error)));
    }
    // A shorter record is written with blanks over the rest of the old one,
    // and only then cut to its length: a stop between the two leaves the new
    // record followed by white space, which reads as the new record, instead
    // of the new record followed by the old one's tail. One write call, so a
    // kill cannot split it.
    std::string padded;
    std::string_view first = bytes;
    if (bytes.size() < old->size()) {
        padded.reserve(old->size());
        padded.append(bytes);
        padded.append(old->size() - bytes.size(), ' ');
        first = padded;
    }
    std::uint64_t written = 0;
    const bool wrote = write_all_at(file->get(), first, 0, &written);
    touched = written > 0;
    if (!wrote) return fail(describe("write", path, errno));
    touched = true;
    if (first.size() != bytes.size() && !resize(file->get(), bytes.size()))
        return fail(describe("truncate", path, errno));
    if (!sync(file->get())) return fail(describe("sync", path, errno));
    if (!file->close()) {
        const int error = errno;
        file.reset();
        return fail(describe("close", path, error));
    }

    // What the volume holds now is what counts: another program that wrote
    // to the file meanwhile, or a file put in its place, is not our success.
    // It is left as it is; putting our old bytes back would undo theirs.
    const auto back = read_regular_file(path, SETTINGS_FILE_LIMIT);
    if (!back)
        return std::unexpected(fmt::format(
            "the new content was written and synced, but reading it back failed ({}), so it is not known to be there",
            back.error()));
    if (*back != bytes)
        return std::unexpected(
            fmt::format("after the write '{}' holds other bytes than were written (another "
                        "program may have written to it meanwhile); it was left as it is",
                        path));
    return {};
}

namespace {

// The folders between `root` and the file at `path`, and the file's name;
// nullopt when `path` does not lie inside `root`.
struct Place {
    std::vector<std::filesystem::path> folders;
    std::filesystem::path name;
};

std::optional<Place> place_in(const std::string& root, const std::string& path) {
    auto top = fs_path(root).lexically_normal();
    if (!top.has_filename() && top.has_parent_path()) top = top.parent_path();
    const auto inner = fs_path(path).lexically_normal().lexically_relative(top);
    Place place;
    for (const auto& part : inner) {
        if (part.empty() || part == ".") continue;
        if (part == "..") return std::nullopt;
        place.folders.push_back(part);
    }
    if (place.folders.empty()) return std::nullopt;
    place.name = place.folders.back();
    place.folders.pop_back();
    return place;
}

std::string utf8_of(const std::filesystem::path& path) {
    const std::u8string text = path.u8string();
    return {text.begin(), text.end()};
}

// A hidden name beside the file for its new content, of this process and
// try; short enough for any file system, cut where a UTF-8 character begins.
std::string temporary_name(const std::string& name, int attempt) {
    static std::atomic<unsigned> counter = 0;
    std::size_t keep = std::min<std::size_t>(name.size(), 100);
    while (keep > 0 && keep < name.size() && (static_cast<unsigned char>(name[keep]) & 0xC0) == 0x80) --keep;
#ifdef _WIN32
    const long long pid = ::_getpid();
#else
    const long long pid = ::getpid();
#endif
    return fmt::format(".{}.{}-{}-{}.tmp", name.substr(0, keep), pid, ++counter, attempt);
}

#ifndef _WIN32
// A folder opened for the *at calls; closed on every way out.
class FolderHandle {
public:
    explicit FolderHandle(int fd) : fd_(fd) {}
    ~FolderHandle() {
        if (fd_ >= 0) ::close(fd_);
    }
    FolderHandle(const FolderHandle&) = delete;
    FolderHandle& operator=(const FolderHandle&) = delete;
    int get() const { return fd_; }
    void reset(int fd) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = fd;
    }

private:
    int fd_;
};

// Renames without replacing: the name must be free.
int rename_only_new(int folder, const char* from, const char* to) {
#if defined(__linux__) && defined(RENAME_NOREPLACE)
    if (::renameat2(folder, from, folder, to, RENAME_NOREPLACE) == 0) return 0;
    if (errno != EINVAL && errno != ENOSYS) return -1;
#elif defined(__APPLE__)
    if (::renameatx_np(folder, from, folder, to, RENAME_EXCL) == 0) return 0;
    if (errno != ENOTSUP && errno != EINVAL) return -1;
#endif
    // A file system without such a rename: a second name for the new file,
    // which fails when the name is taken, then the temporary name goes.
    if (::linkat(folder, from, folder, to, 0) != 0) return -1;
    (void)::unlinkat(folder, from, 0);
    return 0;
}
#endif

}  // namespace

std::expected<void, std::string> write_whole(const std::string& root, const std::string& path, std::string_view bytes,
                                             Existing existing) {
    worked_on = path;
    const auto place = place_in(root, path);
    if (!place) return std::unexpected(fmt::format("'{}' does not lie inside '{}'; nothing was written", path, root));
    const std::string name = utf8_of(place->name);
    std::filesystem::path walked = fs_path(root);
    const auto refused = [&] {
        return std::unexpected(
            fmt::format("'{}' is a link or not a folder, and nothing is written through it; "
                        "nothing was written",
                        utf8_of(walked)));
    };
#ifdef _WIN32
    for (const auto& part : place->folders) {
        walked /= part;
        std::error_code ec;
        const auto status = std::filesystem::symlink_status(walked, ec);
        if (ec) return std::unexpected(describe("examine", utf8_of(walked), ec.value()) + "; nothing was written");
        if (status.type() != std::filesystem::file_type::directory) return refused();
    }
    std::string temporary;
    int fd = -1;
    for (int attempt = 1; attempt <= 100 && fd < 0; ++attempt) {
        temporary = utf8_of(walked / fs_path(temporary_name(name, attempt)));
        fd = open_file(temporary, Access::create);
        if (fd < 0 && errno != EEXIST) break;
    }
    if (fd < 0) return std::unexpected(describe("create a file in", utf8_of(walked), errno) + "; nothing was written");
    const auto drop = [&] { (void)::_wremove(fs_path(temporary).c_str()); };
#else
    int top;
    do {
        top = ::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    } while (top < 0 && errno == EINTR);
    if (top < 0) return std::unexpected(describe("open the folder", root, errno) + "; nothing was written");
    FolderHandle folder(top);
    for (const auto& part : place->folders) {
        walked /= part;
        const int inner = ::openat(folder.get(), part.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (inner < 0) {
            const int error = errno;
            if (error == ELOOP || error == ENOTDIR) return refused();
            return std::unexpected(describe("open the folder", utf8_of(walked), error) + "; nothing was written");
        }
        folder.reset(inner);
    }
    std::string temporary;
    int fd = -1;
    for (int attempt = 1; attempt <= 100 && fd < 0; ++attempt) {
        temporary = temporary_name(name, attempt);
        if (injected(Step::open)) break;
        do {
            fd = ::openat(folder.get(), temporary.c_str(),
                          O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, 0600);
        } while (fd < 0 && errno == EINTR);
        if (fd < 0 && errno != EEXIST) break;
    }
    if (fd < 0) return std::unexpected(describe("create a file in", utf8_of(walked), errno) + "; nothing was written");
    const auto drop = [&] { (void)::unlinkat(folder.get(), temporary.c_str(), 0); };
#endif
    const std::string kept = existing == Existing::replace ? "the file keeps its old content" : "no file was made";
    auto file = std::make_optional<Descriptor>(fd);
    const auto fail = [&](const std::string& cause) -> std::expected<void, std::string> {
        file.reset();
        drop();
        return std::unexpected(cause + "; nothing was written, " + kept);
    };
    // A full volume fails here, before a byte is written.
    if (!reserve(file->get(), path, 0, bytes.size()) || !write_all_at(file->get(), bytes, 0)) {
        const int error = errno;
        if (no_room(error))
            return fail(fmt::format("no room on the volume for {} bytes in '{}': {}", bytes.size(), path,
                                    std::strerror(error)));
        return fail(describe("write", path, error));
    }
    if (!sync(file->get())) return fail(describe("sync", path, errno));
    if (!file->close()) {
        const int error = errno;
        return fail(describe("close", path, error));
    }
    file.reset();

    // The one step that makes the new content the file's.
    int moved;
    if (injected(Step::rename)) {
        moved = -1;
    } else {
#ifdef _WIN32
        const DWORD flags = MOVEFILE_WRITE_THROUGH | (existing == Existing::replace ? MOVEFILE_REPLACE_EXISTING : 0);
        moved = ::MoveFileExW(fs_path(temporary).c_str(), fs_path(path).c_str(), flags) ? 0 : -1;
        if (moved != 0) {
            const DWORD error = ::GetLastError();
            errno = error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS ? EEXIST
                    : error == ERROR_ACCESS_DENIED                              ? EACCES
                                                                                : EIO;
        }
#else
        moved = existing == Existing::replace ? ::renameat(folder.get(), temporary.c_str(), folder.get(), name.c_str())
                                              : rename_only_new(folder.get(), temporary.c_str(), name.c_str());
#endif
    }
    if (moved != 0) {
        const int error = errno;
        drop();
        if (error == EEXIST && existing == Existing::keep)
            return std::unexpected(fmt::format("'{}' exists already; nothing was written", path));
        std::error_code ec;
        if (std::filesystem::is_directory(fs_path(path), ec))
            return std::unexpected(not_regular(path, Kind::folder) + "; nothing was written");
        return std::unexpected(describe("put the new file in place of", path, error) + "; nothing was written, " +
                               kept);
    }
#ifndef _WIN32
    // The rename itself is kept only once the folder is synced.
    if (injected(Step::sync) || (::fsync(folder.get()) != 0 && errno != EINVAL && errno != ENOTSUP)) {
        return std::unexpected(
            describe("sync the folder of", path, errno) +
            "; the new content is in place, but the disk may still lose it if the computer stops now");
    }
#endif
    return {};
}

bool exists(const std::string& path) {
    std::error_code ec;
    return !path.empty() && std::filesystem::exists(fs_path(path), ec);
}

std::expected<void, std::string> remove_regular_file(const std::string& path) {
    worked_on = path;
    if (!remove_file(path)) return std::unexpected(describe("remove", path, errno));
    return {};
}

std::expected<CopyPlan, std::string> plan_copy(const std::string& source, const std::string& destination) {
    auto opened = open_regular(source, Access::read);
    if (!opened) return std::unexpected(opened.error());
    Descriptor file(opened->first);
    const std::uint64_t size = opened->second.size;

    // The same file under another name (or the same name) would be emptied
    // before it is read.
    std::error_code ec;
    const auto to = fs_path(destination);
    if (std::filesystem::equivalent(fs_path(source), to, ec))
        return std::unexpected(fmt::format("'{}' is the file it would be copied to", source));

    std::uint64_t replaced = 0;
    if (std::filesystem::is_regular_file(to, ec)) replaced = std::filesystem::file_size(to, ec);
    if (ec) replaced = 0;
    const auto space = std::filesystem::space(to.parent_path(), ec);
    if (ec)
        return std::unexpected(
            fmt::format("cannot tell the free space of '{}': {}", to.parent_path().string(), ec.message()));
    std::uint64_t block = 4096;
#ifndef _WIN32
    struct statvfs vfs {};
    if (::statvfs(to.parent_path().c_str(), &vfs) == 0 && vfs.f_frsize > 0) block = vfs.f_frsize;
#endif
    const std::uint64_t needed = (size + block - 1) / block * block;
    if (needed > space.available + replaced)
        return std::unexpected(fmt::format("not enough room on the volume for '{}': it needs {} bytes, {} are free",
                                           source, needed, space.available + replaced));
    return CopyPlan{size};
}

std::expected<void, std::string> copy_synced(const std::string& source, const std::string& destination,
                                             const CopyProgress& progress) {
    worked_on = destination;
    std::error_code ec;
    if (std::filesystem::equivalent(fs_path(source), fs_path(destination), ec))
        return std::unexpected(fmt::format("'{}' is the file it would be copied to", source));
    auto in_opened = open_regular(source, Access::read);
    if (!in_opened) return std::unexpected(in_opened.error());
    Descriptor in(in_opened->first);
    const std::uint64_t total = in_opened->second.size;

    auto out_opened = open_regular(destination, Access::write);
    if (!out_opened) {
        if (std::filesystem::exists(fs_path(destination), ec) || ec) return std::unexpected(out_opened.error());
        out_opened = open_regular(destination, Access::create);
        if (!out_opened) return std::unexpected(out_opened.error());
    }
    auto out = std::make_optional<Descriptor>(out_opened->first);

    auto fail = [&](std::string cause) -> std::expected<void, std::string> {
        out.reset();
        if (remove_file(destination)) return std::unexpected(cause + "; the partial copy was removed");
        return std::unexpected(cause + "; removing the partial copy failed too (" +
                               describe("remove", destination, errno) + ")");
    };

    if (!resize(out->get(), 0)) return fail(describe("truncate", destination, errno));
    if (!reserve(out->get(), destination, 0, total)) {
        const int error = errno;
        if (no_room(error))
            return fail(fmt::format("no room on the volume for {} bytes in '{}': {}", total, destination,
                                    std::strerror(error)));
        return fail(
            fmt::format("cannot reserve room for {} bytes in '{}': {}", total, destination, std::strerror(error)));
    }
    if (progress && !progress(CopyStage::copying, 0, total)) return fail("the copy was cancelled");
    std::vector<char> buffer(64 * 1024);
    std::uint64_t copied = 0;
    for (;;) {
        const long long n = read_some(in.get(), buffer.data(), buffer.size());
        if (n < 0) return fail(describe("read", source, errno));
        if (n == 0) break;
        if (!write_all_at(out->get(), std::string_view(buffer.data(), static_cast<std::size_t>(n)), copied))
            return fail(describe("write", destination, errno));
        copied += static_cast<std::uint64_t>(n);
        if (progress && !progress(CopyStage::copying, copied, std::max(total, copied)))
            return fail("the copy was cancelled");
    }
    if (!resize(out->get(), copied)) return fail(describe("truncate", destination, errno));
    if (!synced_while_waiting(
            out->get(), [&] { return progress(CopyStage::syncing, copied, copied); }, !!progress))
        return fail(describe("sync", destination, errno));
    if (!out->close()) {
        const int error = errno;
        return fail(describe("close", destination, error));
    }
    return {};
}

#ifdef LUMEN_FAULT_INJECTION
namespace testing {

void fail_at(Step step, int error, int occurrence, int times, const std::string& path) {
    injection = {step, error, std::max(occurrence, 1) - 1, std::max(times, 1), path, 0, 0};
}

void unplug_at(int call, int error) { injection = {Step::open, error, 0, 0, {}, std::max(call, 1), 0}; }

int calls_made() { return injection.calls; }

void clear_failures() { injection = {}; }

}  // namespace testing
#endif

}  // namespace lumen::file_io
