// For targets whose unit reads a file by its path: the input is written to a
// file of this process's own, rewritten for every input, so that the target
// runs the same bounded read as the program.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <system_error>
#include <filesystem>
#include <string>
#include <string_view>

#include <unistd.h>

#include "fuzz_check.h"

namespace lumen::fuzz {

// A path named `name` in a folder of this process's own (fork and jobs run
// several at once), in memory where the system has /dev/shm (a sync there
// costs nothing), else in the temporary folder; the folder is removed when
// the process ends.
inline std::string scratch_path(std::string_view name) {
    static const struct Folder {
        std::filesystem::path path =
            (std::filesystem::is_directory("/dev/shm") ? std::filesystem::path("/dev/shm")
                                                       : std::filesystem::temp_directory_path()) /
            ("lumen-fuzz-" + std::to_string(::getpid()));
        Folder() { std::filesystem::create_directories(path); }
        ~Folder() {
            std::error_code ec;
            std::filesystem::remove_all(path, ec);
        }
    } folder;
    return (folder.path / std::string(name)).string();
}

// Has the program's folders (the data folder, and the write lock in it) lie
// in the scratch folder, so that a target never touches the folders of the
// person who runs it, and processes running at once never share a lock.
inline void use_scratch_home() {
    static const bool done = [] {
        const std::string home = scratch_path("home");
        std::filesystem::create_directories(home);
        FUZZ_CHECK(::setenv("HOME", home.c_str(), 1) == 0);
        for (const char* variable : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_STATE_HOME"})
            FUZZ_CHECK(::unsetenv(variable) == 0);
        return true;
    }();
    (void)done;
}

// Writes `bytes` whole to `path`, replacing what it held.
inline void write_whole(const std::string& path, std::string_view bytes) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    FUZZ_CHECK(file != nullptr);
    FUZZ_CHECK(std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size());
    FUZZ_CHECK(std::fclose(file) == 0);
}

}  // namespace lumen::fuzz
