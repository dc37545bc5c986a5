// The platform of the machine the program runs on.
#pragma once

#include "platform/platform.h"

namespace lumen::platform {

// Carries out the Platform calls on the real system, with the branch for Windows, Linux or another
// system chosen at compile time. It declares no fields of its own. run_and_capture lets Qt deliver
// events other than user input while it waits, so other slots can run before it returns.
class HostPlatform final : public Platform {
public:
    std::string os_name() const override;
    std::expected<std::vector<LogicalDisk>, std::string> logical_disks() override;
    std::expected<ProcessOutput, std::string> run_and_capture(const std::string& program,
                                                              const std::vector<std::string>& arguments,
                                                              const CaptureLimits& limits) override;
    std::expected<int, std::string> run_hidden(const std::string& program,
                                               const std::vector<std::string>& arguments) override;
    void set_app_identity(const std::string& identity) override;
#ifdef __linux__
    ServiceVolume remote_volume_from_disk_service() override;
#endif
};

}  // namespace lumen::platform
