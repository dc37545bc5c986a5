// One seam for what the operating system provides. The running program uses
// the host's implementation; tests put a fake in its place.
#pragma once

#include <expected>
#include <optional>
#include <string>
#include <vector>

namespace lumen::platform {

// One logical disk as the Windows management interface lists it.
struct LogicalDisk {
    std::optional<std::string> volume_name;  // absent when the disk has no label
    std::string caption;                     // drive letter with colon, e.g. "E:"
    bool operator==(const LogicalDisk&) const = default;
};

struct ProcessOutput {
    int exit_code = 0;
    std::string standard_output;
};

// A mounted file system and its label ("LUMENSTAVE"); the label may be empty.
struct MountedVolume {
    std::string root;
    std::string label;
    bool operator==(const MountedVolume&) const = default;
};

class Platform {
public:
    virtual ~Platform() = default;

    // The system's name as the platform reports it: "Windows", "Darwin", "Linux", ...
    virtual std::string os_name() const = 0;

    // Windows: every logical disk, in the order the system lists them.
    // Elsewhere, or when the query fails: the failure's description.
    virtual std::expected<std::vector<LogicalDisk>, std::string> logical_disks() = 0;

    // Runs a program found through the search path, without a shell, waits for
    // it to end and captures its standard output; standard error is discarded.
    virtual std::expected<ProcessOutput, std::string> run_and_capture(const std::string& program,
                                                                      const std::vector<std::string>& arguments) = 0;

    // Runs a program without a console window and waits for it; gives its exit
    // status. On Windows the program is one of the system folder (attrib),
    // run by its full path; elsewhere it is found through the search path.
    virtual std::expected<int, std::string> run_hidden(const std::string& program,
                                                       const std::vector<std::string>& arguments) = 0;

    // Windows: the explicit application identity of the process. Elsewhere nothing.
    // Failures are ignored.
    virtual void set_app_identity(const std::string& identity) = 0;

    // The file systems mounted at this moment. The default asks the host
    // (QStorageInfo), so fakes that do not care need not override it.
    virtual std::vector<MountedVolume> mounted_volumes();
};

// The platform in use: the host's, unless a test has put another in place.
Platform& current();

// Puts `replacement` in place of the host's platform until the returned guard
// ends; for tests.
class ScopedPlatform {
public:
    explicit ScopedPlatform(Platform& replacement);
    ~ScopedPlatform();
    ScopedPlatform(const ScopedPlatform&) = delete;
    ScopedPlatform& operator=(const ScopedPlatform&) = delete;

private:
    Platform* previous_;
};

}  // namespace lumen::platform
