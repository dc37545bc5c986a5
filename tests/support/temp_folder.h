// A fresh folder under the system's temporary folder, removed with its
// contents at the end of its scope. Plain C++, so that the tests built for
// Windows use it too.
#pragma once

#include <atomic>
#include <chrono>
#include <filesystem>
#include <string>
#include <system_error>

#ifdef _WIN32
#include <process.h>
#else
#include <unistd.h>
#endif

namespace lumen::test {

class TempFolder {
public:
    TempFolder() {
        static std::atomic<int> counter = 0;
#ifdef _WIN32
        const long long pid = ::_getpid();
#else
        const long long pid = ::getpid();
#endif
        const auto now = std::chrono::steady_clock::now().time_since_epoch().count();
        for (;;) {
            path_ = std::filesystem::temp_directory_path() /
                    ("lumen-test-" + std::to_string(pid) + "-" + std::to_string(now) + "-" + std::to_string(++counter));
            std::error_code ec;
            if (std::filesystem::create_directory(path_, ec)) break;
            if (ec) throw std::filesystem::filesystem_error("temporary folder", ec);
        }
    }
    ~TempFolder() {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::filesystem::path& path() const { return path_; }
    // A file or folder in it, as UTF-8 text.
    std::string file(const std::string& name) const {
        const std::u8string text = (path_ / std::u8string(name.begin(), name.end())).u8string();
        return std::string(text.begin(), text.end());
    }

private:
    std::filesystem::path path_;
};

}  // namespace lumen::test
