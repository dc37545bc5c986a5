/*
 * Hands out the process's platform: the override while a guard has set one, otherwise a host
 * object built on first use. Guards restore the previous pointer, so nested ones must end in
 * reverse order.
 */
#include "platform/platform.h"

#include "platform/host_platform.h"

namespace lumen::platform {

namespace {
Platform* g_override = nullptr;
}

ServiceVolume Platform::remote_volume_from_disk_service() {
    return {ServiceVolume::State::no_service, std::nullopt, "no disk service on this system"};
}

Platform& current() {
    if (g_override) return *g_override;
    static HostPlatform host;
    return host;
}

ScopedPlatform::ScopedPlatform(Platform& replacement) : previous_(g_override) { g_override = &replacement; }

ScopedPlatform::~ScopedPlatform() { g_override = previous_; }

}  // namespace lumen::platform
