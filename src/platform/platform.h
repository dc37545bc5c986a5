// One seam for what the operating system provides. The running program uses
// the host's implementation; tests put a fake in its place.
#pragma once

#include <chrono>
#include <cstddef>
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

// How long a program whose output is captured may run, and how much it may
// print: a program that hangs or floods is stopped there instead of holding
// the caller (the GUI thread) or filling memory.
struct CaptureLimits {
    std::chrono::milliseconds time;
    std::size_t output_bytes;
};

// What the system's disk service (on Linux, UDisks2 on the system bus) knows
// of the remote's volume at this moment.
struct ServiceVolume {
    enum class State {
        ready,          // the service answers; `location` tells whether the remote is there
        no_bus,         // there is no system bus to reach the service on
        no_service,     // the bus is there, the service is not
        mount_failed,   // the remote is plugged in, but the service refused or failed to mount it
        opening,        // the remote is plugged in and the mount asked for it runs
        not_answering,  // the service holds its name but does not answer (or answers nonsense); asked again later
    };
    State state = State::ready;
    std::optional<std::string> location;  // the mounted volume's root, without a trailing separator
    std::string reason;                   // the service's own words for a failure
    // Further remotes plugged in beside the one in use, as a person tells
    // them apart ("/dev/sdc1 at /media/ada/LUMENSTAVE1").
    std::vector<std::string> others = {};
    bool operator==(const ServiceVolume&) const = default;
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
    // A program still running after `limits.time`, or whose output passes
    // `limits.output_bytes` (checked while it is read), is killed, and the
    // run fails saying which bound it passed.
    virtual std::expected<ProcessOutput, std::string> run_and_capture(const std::string& program,
                                                                      const std::vector<std::string>& arguments,
                                                                      const CaptureLimits& limits) = 0;

    // Runs a program without a console window and waits for it; gives its exit
    // status. On Windows the program is one of the system folder (attrib),
    // run by its full path; elsewhere it is found through the search path.
    virtual std::expected<int, std::string> run_hidden(const std::string& program,
                                                       const std::vector<std::string>& arguments) = 0;

    // Windows: the explicit application identity of the process. Elsewhere nothing.
    // Failures are ignored.
    virtual void set_app_identity(const std::string& identity) = 0;

    // Linux: the remote's volume as the disk service sees it, mounted through
    // the service where the desktop did not mount it. Elsewhere the service is
    // never there (State::no_service).
    virtual ServiceVolume remote_volume_from_disk_service();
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
