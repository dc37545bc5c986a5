// A file system of the tests' own: it passes every call through to a backing
// folder, and sleeps before each call that touches a file's content, so that
// a save through it is slow enough to be stopped at any point.
//
//   lumen-slow-fs BACKING MOUNTPOINT DELAY_MS [fuse options]
//
// With LUMEN_SLOW_FS_WRITER="CALL N FILE" in its environment it plays another
// program that writes to config.json at one exact point: just before the Nth
// call CALL (read, write, truncate, fallocate or fsync) on config.json, it
// replaces that file's content with FILE's, as a program that opens the file
// truncating and writes it whole would, straight to the backing folder.
#define FUSE_USE_VERSION 35
#include <fuse3/fuse.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::string g_backing;
int g_delay_ms = 0;

std::string real(const char* path) { return g_backing + path; }
void slow() { std::this_thread::sleep_for(std::chrono::milliseconds(g_delay_ms)); }

struct Writer {
    std::string call;
    int at = 0;  // the call's number on config.json, from 1
    std::string source;
    int seen = 0;
};
Writer g_writer;

// Counts the call on `path` and writes the other program's record before the chosen one.
void before(const char* call, const char* path) {
    if (g_writer.at == 0 || g_writer.call != call || std::string(path) != "/config.json") return;
    if (++g_writer.seen != g_writer.at) return;
    std::FILE* in = std::fopen(g_writer.source.c_str(), "rb");
    if (in == nullptr) return;
    std::string bytes;
    char buffer[4096];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, in)) > 0;) bytes.append(buffer, n);
    std::fclose(in);
    const int fd = ::open(real(path).c_str(), O_WRONLY | O_TRUNC);
    if (fd < 0) return;
    if (::write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size()))
        std::fprintf(stderr, "lumen-slow-fs: the other program's write was short\n");
    ::close(fd);
    std::fprintf(stderr, "lumen-slow-fs: the other program wrote before %s %d\n", call, g_writer.at);
}
int result(int r) { return r < 0 ? -errno : r; }

// lstat describes a symbolic link itself, not the file it points to.
int fs_getattr(const char* path, struct stat* st, fuse_file_info*) { return result(::lstat(real(path).c_str(), st)); }

int fs_readdir(const char* path, void* buf, fuse_fill_dir_t fill, off_t, fuse_file_info*, fuse_readdir_flags) {
    DIR* dir = ::opendir(real(path).c_str());
    if (dir == nullptr) return -errno;
    while (dirent* entry = ::readdir(dir)) fill(buf, entry->d_name, nullptr, 0, fuse_fill_dir_flags{});
    ::closedir(dir);
    return 0;
}

int fs_open(const char* path, fuse_file_info* fi) {
    const int fd = ::open(real(path).c_str(), fi->flags & ~O_NONBLOCK);
    if (fd < 0) return -errno;
    // The backing descriptor travels in fh: read, write, fallocate and fsync work on it, and
    // fs_release closes it.
    fi->fh = static_cast<std::uint64_t>(fd);
    // Every read and write reaches this file system, none stays in a cache.
    fi->direct_io = 1;
    return 0;
}

int fs_create(const char* path, mode_t mode, fuse_file_info* fi) {
    const int fd = ::open(real(path).c_str(), fi->flags, mode);
    if (fd < 0) return -errno;
    fi->fh = static_cast<std::uint64_t>(fd);
    // Needed here as well as in fs_open, because a newly created file comes through this call and
    // not through open.
    fi->direct_io = 1;
    return 0;
}

int fs_read(const char* path, char* buf, size_t size, off_t offset, fuse_file_info* fi) {
    slow();
    before("read", path);
    return result(static_cast<int>(::pread(static_cast<int>(fi->fh), buf, size, offset)));
}

int fs_write(const char* path, const char* buf, size_t size, off_t offset, fuse_file_info* fi) {
    slow();
    before("write", path);
    return result(static_cast<int>(::pwrite(static_cast<int>(fi->fh), buf, size, offset)));
}

int fs_truncate(const char* path, off_t size, fuse_file_info* fi) {
    slow();
    before("truncate", path);
    return result(fi != nullptr ? ::ftruncate(static_cast<int>(fi->fh), size) : ::truncate(real(path).c_str(), size));
}

int fs_fallocate(const char* path, int mode, off_t offset, off_t length, fuse_file_info* fi) {
    slow();
    before("fallocate", path);
    return result(::fallocate(static_cast<int>(fi->fh), mode, offset, length));
}

int fs_fsync(const char* path, int, fuse_file_info* fi) {
    slow();
    before("fsync", path);
    return result(::fsync(static_cast<int>(fi->fh)));
}

int fs_release(const char*, fuse_file_info* fi) { return result(::close(static_cast<int>(fi->fh))); }
int fs_unlink(const char* path) { return result(::unlink(real(path).c_str())); }
int fs_mkdir(const char* path, mode_t mode) { return result(::mkdir(real(path).c_str(), mode)); }
int fs_rmdir(const char* path) { return result(::rmdir(real(path).c_str())); }
int fs_rename(const char* from, const char* to, unsigned int) {
    return result(::rename(real(from).c_str(), real(to).c_str()));
}
int fs_statfs(const char* path, struct statvfs* st) { return result(::statvfs(real(path).c_str(), st)); }

}  // namespace

int main(int argc, char** argv) {
    if (argc < 4) {
        std::fprintf(stderr, "usage: %s BACKING MOUNTPOINT DELAY_MS [fuse options]\n", argv[0]);
        return 2;
    }
    g_backing = argv[1];
    g_delay_ms = std::atoi(argv[3]);
    if (const char* writer = std::getenv("LUMEN_SLOW_FS_WRITER")) {
        char call[16] = {};
        char source[4096] = {};
        if (std::sscanf(writer, "%15s %d %4095s", call, &g_writer.at, source) == 3) {
            g_writer.call = call;
            g_writer.source = source;
        }
    }
    fuse_operations ops{};
    ops.getattr = fs_getattr;
    ops.readdir = fs_readdir;
    ops.open = fs_open;
    ops.create = fs_create;
    ops.read = fs_read;
    ops.write = fs_write;
    ops.truncate = fs_truncate;
    ops.fallocate = fs_fallocate;
    ops.fsync = fs_fsync;
    ops.release = fs_release;
    ops.unlink = fs_unlink;
    ops.mkdir = fs_mkdir;
    ops.rmdir = fs_rmdir;
    ops.rename = fs_rename;
    ops.statfs = fs_statfs;
    // Foreground, one thread: calls are handled in the order they come.
    std::string mountpoint = argv[2];
    std::vector<char*> args{argv[0], mountpoint.data(), const_cast<char*>("-f"), const_cast<char*>("-s")};
    for (int i = 4; i < argc; ++i) args.push_back(argv[i]);
    return fuse_main(static_cast<int>(args.size()), args.data(), &ops, nullptr);
}
