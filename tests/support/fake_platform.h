// A platform that plays any system in tests: canned answers for every call,
// and a record of the programs it was asked to run.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "platform/host_platform.h"
#include "platform/platform.h"

namespace lumen::test {

class FakePlatform final : public platform::Platform {
public:
    struct Run {
        std::string program;
        std::vector<std::string> arguments;
        bool operator==(const Run&) const = default;
    };

    std::string os = "Linux";
    std::expected<std::vector<platform::LogicalDisk>, std::string> disks = std::vector<platform::LogicalDisk>{};
    // What run_and_capture answers, unless real_processes is set: then the
    // host runs the program for real (a fake system_profiler on PATH, say).
    std::expected<platform::ProcessOutput, std::string> captured = platform::ProcessOutput{};
    bool real_processes = false;
    std::expected<int, std::string> hidden_status = 0;
    std::vector<platform::MountedVolume> volumes;

    std::vector<Run> captured_runs;
    std::vector<Run> hidden_runs;
    std::vector<std::string> identities;
    int disk_queries = 0;

    std::string os_name() const override { return os; }

    std::expected<std::vector<platform::LogicalDisk>, std::string> logical_disks() override {
        ++disk_queries;
        return disks;
    }

    std::expected<platform::ProcessOutput, std::string> run_and_capture(
        const std::string& program, const std::vector<std::string>& arguments) override {
        captured_runs.push_back({program, arguments});
        if (real_processes) return host_.run_and_capture(program, arguments);
        return captured;
    }

    std::expected<int, std::string> run_hidden(const std::string& program,
                                               const std::vector<std::string>& arguments) override {
        hidden_runs.push_back({program, arguments});
        return hidden_status;
    }

    void set_app_identity(const std::string& identity) override { identities.push_back(identity); }

    std::vector<platform::MountedVolume> mounted_volumes() override { return volumes; }

private:
    platform::HostPlatform host_;
};

}  // namespace lumen::test
