// What can stand at the path of a file that we read and that no reader of
// ours may take: one table for every suite that reads files from outside
// (the remote's settings, the application's settings, a file to import).
#pragma once

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include <sys/stat.h>

namespace lumen::test {

struct BadFile {
    enum class Kind {
        absent,       // nothing there
        not_regular,  // a folder, a FIFO, a device
        too_large,    // a regular file far beyond every size limit
        content,      // a regular file whose bytes spoil a text the reader would take
    };
    const char* what;
    Kind kind;
    // Makes it at `path`; `valid` is a text the reader takes, which the
    // cases that need content start from.
    std::function<void(const std::string& path, const std::string& valid)> make;
    // A part of the reason that file_io and the JSON reader give.
    const char* reason;
};

inline const std::vector<BadFile>& bad_files() {
    namespace fs = std::filesystem;
    static const std::vector<BadFile> table = {
        {"missing", BadFile::Kind::absent, [](const std::string&, const std::string&) {}, "No such file"},
        {"a folder", BadFile::Kind::not_regular,
         [](const std::string& path, const std::string&) { fs::create_directory(path); }, "is a folder"},
        {"a FIFO", BadFile::Kind::not_regular,
         [](const std::string& path, const std::string&) { ::mkfifo(path.c_str(), 0600); }, "not a regular file"},
        {"a link to /dev/zero", BadFile::Kind::not_regular,
         [](const std::string& path, const std::string&) { fs::create_symlink("/dev/zero", path); },
         "not a regular file"},
        // 2 GB that take no room on the disk: refused from the size, unread.
        {"a file of 2 GB", BadFile::Kind::too_large,
         [](const std::string& path, const std::string& valid) {
             std::ofstream(path, std::ios::binary) << valid;
             fs::resize_file(path, std::uintmax_t{2} << 30);
         },
         "too large"},
        {"a byte-order mark before the text", BadFile::Kind::content,
         [](const std::string& path, const std::string& valid) {
             std::ofstream(path, std::ios::binary) << "\xEF\xBB\xBF" << valid;
         },
         "byte-order mark"},
    };
    return table;
}

}  // namespace lumen::test
