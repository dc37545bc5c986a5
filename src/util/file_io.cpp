#include "util/file_io.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <vector>

#include <fmt/format.h>

#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

namespace lumen::file_io {

namespace {

std::FILE* open_file(const std::string& path, bool write) {
#ifdef _WIN32
    const std::filesystem::path p(std::u8string(path.begin(), path.end()));
    return ::_wfopen(p.c_str(), write ? L"wb" : L"rb");
#else
    return std::fopen(path.c_str(), write ? "wb" : "rb");
#endif
}

std::string describe(std::string_view what, const std::string& path, int error) {
    return fmt::format("cannot {} '{}': {}", what, path, std::strerror(error));
}

// Flushes, syncs and closes; the first failure wins, and the file is closed
// in every case.
std::expected<void, std::string> finish(std::FILE* file, const std::string& path) {
    std::string failure;
    if (std::fflush(file) != 0) {
        failure = describe("write", path, errno);
    } else {
#ifdef _WIN32
        if (::_commit(::_fileno(file)) != 0) failure = describe("sync", path, errno);
#else
        if (::fsync(::fileno(file)) != 0 && errno != EINVAL && errno != EROFS) failure = describe("sync", path, errno);
#endif
    }
    if (std::fclose(file) != 0 && failure.empty()) failure = describe("close", path, errno);
    if (!failure.empty()) return std::unexpected(failure);
    return {};
}

}  // namespace

std::expected<void, std::string> write_in_place(const std::string& path, std::string_view bytes) {
    std::FILE* file = open_file(path, true);
    if (!file) return std::unexpected(describe("open for writing", path, errno));
    if (!bytes.empty() && std::fwrite(bytes.data(), 1, bytes.size(), file) != bytes.size()) {
        const int error = errno;
        std::fclose(file);
        return std::unexpected(describe("write", path, error));
    }
    return finish(file, path);
}

std::expected<void, std::string> copy_synced(const std::string& source, const std::string& destination) {
    std::FILE* in = open_file(source, false);
    if (!in) return std::unexpected(describe("open", source, errno));
    std::FILE* out = open_file(destination, true);
    if (!out) {
        const int error = errno;
        std::fclose(in);
        return std::unexpected(describe("open for writing", destination, error));
    }
    std::vector<char> buffer(1 << 16);
    std::string failure;
    while (failure.empty()) {
        const std::size_t n = std::fread(buffer.data(), 1, buffer.size(), in);
        if (n > 0 && std::fwrite(buffer.data(), 1, n, out) != n) failure = describe("write", destination, errno);
        if (n < buffer.size()) {
            if (std::ferror(in)) failure = describe("read", source, errno);
            break;
        }
    }
    std::fclose(in);
    if (!failure.empty()) {
        std::fclose(out);
        return std::unexpected(failure);
    }
    return finish(out, destination);
}

}  // namespace lumen::file_io
