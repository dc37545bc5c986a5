#include "platform/platform.h"

#include <QStorageInfo>

#include "platform/host_platform.h"

namespace lumen::platform {

namespace {
Platform* g_override = nullptr;
}

std::vector<MountedVolume> Platform::mounted_volumes() {
    std::vector<MountedVolume> volumes;
    for (const QStorageInfo& storage : QStorageInfo::mountedVolumes()) {
        if (!storage.isValid() || !storage.isReady()) continue;
        volumes.push_back({storage.rootPath().toStdString(), storage.name().toStdString()});
    }
    return volumes;
}

Platform& current() {
    if (g_override) return *g_override;
    static HostPlatform host;
    return host;
}

ScopedPlatform::ScopedPlatform(Platform& replacement) : previous_(g_override) { g_override = &replacement; }

ScopedPlatform::~ScopedPlatform() { g_override = previous_; }

}  // namespace lumen::platform
