// A platform that plays any system in tests: canned answers for every call,
// and a record of the programs it was asked to run.
#pragma once

#include <functional>
#include <map>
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
    // What the disk service answers (Linux), unless `disk_service` is set:
    // then it answers (a service on a private bus, say).
    platform::ServiceVolume service_volume;
    std::function<platform::ServiceVolume()> disk_service;
    // Answers of run_and_capture for a program by name, ahead of `captured`.
    // diskutil (asked on macOS where the USB listing names no device) lists
    // no external disk unless a test says otherwise.
    std::map<std::string, std::expected<platform::ProcessOutput, std::string>> captured_by_program = {
        {"diskutil", platform::ProcessOutput{0, R"(<plist version="1.0"><dict><key>AllDisksAndPartitions</key>)"
                                                R"(<array/><key>WholeDisks</key><array/></dict></plist>)"}}};

    std::vector<Run> captured_runs;
    std::vector<platform::CaptureLimits> capture_limits;  // one for each of captured_runs
    std::vector<Run> hidden_runs;
    std::vector<std::string> identities;
    int disk_queries = 0;

    std::string os_name() const override { return os; }

    std::expected<std::vector<platform::LogicalDisk>, std::string> logical_disks() override {
        ++disk_queries;
        return disks;
    }

    std::expected<platform::ProcessOutput, std::string> run_and_capture(
        const std::string& program, const std::vector<std::string>& arguments,
        const platform::CaptureLimits& limits) override {
        captured_runs.push_back({program, arguments});
        capture_limits.push_back(limits);
        if (real_processes) return host_.run_and_capture(program, arguments, limits);
        if (auto it = captured_by_program.find(program); it != captured_by_program.end()) return it->second;
        return captured;
    }

    std::expected<int, std::string> run_hidden(const std::string& program,
                                               const std::vector<std::string>& arguments) override {
        hidden_runs.push_back({program, arguments});
        return hidden_status;
    }

    void set_app_identity(const std::string& identity) override { identities.push_back(identity); }

    platform::ServiceVolume remote_volume_from_disk_service() override {
        return disk_service ? disk_service() : service_volume;
    }

private:
    platform::HostPlatform host_;
};

}  // namespace lumen::test
