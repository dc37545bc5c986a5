// Finding the remote on Linux while nothing changes: the disk service's
// objects are in memory, so a look asks the bus nothing. Against a fake disk
// service on a private bus (python3-dbusmock), beside the ticks of
// bench_controller.cpp.
#ifdef __linux__

#include <benchmark/benchmark.h>

#include <QDir>
#include <QTemporaryDir>

#include "fake_platform.h"
#include "main_controller.h"
#include "platform/linux/disk_service.h"
#include "private_system_bus.h"
#include "settings.h"
#include "util/config.h"

namespace {

using namespace lumen;

// A private bus with the fake service, and a platform that asks a disk
// service of its own on it.
struct LinuxBench {
    LinuxBench() {
        qunsetenv(SIMULATED_VOLUME_VARIABLE.data());
        fake.os = "Linux";
        fake.disk_service = [this] { return service.remote_volume(); };
    }
    bool start(bool with_remote) {
        if (!bus.ready() || !bus.start_disk_service()) return false;
        // Disks that are not the remote, as a desktop has them.
        bus.add_drive(QStringLiteral("ssd"), QString());
        for (const char* part : {"nvme0n1p1", "nvme0n1p2", "nvme0n1p3"}) {
            bus.add_filesystem(QString::fromLatin1(part), QStringLiteral("ssd"), QStringLiteral("data"), folder.path());
        }
        if (with_remote) {
            QDir().mkpath(folder.filePath(QStringLiteral("LUMENSTAVE")));
            bus.add_drive(QStringLiteral("stick"), QStringLiteral("usb"));
            bus.add_filesystem(QStringLiteral("sdb"), QStringLiteral("stick"), QStringLiteral("LUMENSTAVE"),
                               folder.filePath(QStringLiteral("LUMENSTAVE")));
        }
        return true;
    }
    QTemporaryDir folder;
    test::PrivateSystemBus bus;
    platform::DiskService service{QStringLiteral("lumen-bench-disk-service")};
    test::FakePlatform fake;
    platform::ScopedPlatform scoped{fake};
};

// get_drive_caption with the remote plugged in and nothing changed since.
void linux_detection_nothing_changed(benchmark::State& state) {
    LinuxBench bench;
    if (!bench.start(true) || !get_drive_caption().location) {
        state.SkipWithError(("no fake disk service: " + bench.bus.why_not()).toStdString().c_str());
        return;
    }
    for (auto _ : state) benchmark::DoNotOptimize(get_drive_caption());
}
BENCHMARK(linux_detection_nothing_changed);

// The poll's tick while no remote is plugged in: detection answers from
// memory, the not-detected message is set and logged (no outputs attached).
void poll_tick_linux_no_remote(benchmark::State& state) {
    LinuxBench bench;
    if (!bench.start(false)) {
        state.SkipWithError(("no fake disk service: " + bench.bus.why_not()).toStdString().c_str());
        return;
    }
    SettingsInterface settings(nullptr);
    MainController controller(&settings);
    for (auto _ : state) controller.check_device_connection();
    if (controller.has_cached_path()) state.SkipWithError("the tick found a remote that is not there");
}
BENCHMARK(poll_tick_linux_no_remote)->Unit(benchmark::kMicrosecond);

}  // namespace

#endif
