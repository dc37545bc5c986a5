// The once-a-second poll and the settings interface: a tick while the
// settings file's path is cached, a tick that finds and reads the file anew,
// a tick while no remote is there, and the window record taken over by the
// settings interface.
//
// The remote is a folder named by LUMENSTAVE_SIMULATED_VOLUME holding an
// edited config.json. No log outputs are attached: the ticks pay for building
// their log lines but not for writing them (bench_logging measures that).
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <algorithm>
#include <chrono>

#include "bench_fixtures.h"
#include "main_controller.h"
#include "settings.h"
#include "silent_server.h"
#include "tick_recorder.h"
#include "util/config.h"
#include "util/settings_translation.h"

using namespace lumen;

namespace {

// A simulated remote's volume for as long as it lives.
class SimulatedRemote {
public:
    SimulatedRemote() : volume_(temp_.filePath(QStringLiteral("LUMENSTAVE"))) {
        ok_ = temp_.isValid() && QDir().mkpath(volume_);
        if (ok_) {
            QFile file(config_path());
            ok_ = file.open(QIODevice::WriteOnly) &&
                  file.write(QByteArray::fromStdString(bench::EDITED_CONFIG_JSON)) ==
                      static_cast<qint64>(bench::EDITED_CONFIG_JSON.size()) &&
                  file.flush();
            file.close();
            ok_ = ok_ && file.error() == QFileDevice::NoError;
        }
        qputenv(SIMULATED_VOLUME_VARIABLE.data(), volume_.toUtf8());
    }
    ~SimulatedRemote() { qunsetenv(SIMULATED_VOLUME_VARIABLE.data()); }
    SimulatedRemote(const SimulatedRemote&) = delete;
    SimulatedRemote& operator=(const SimulatedRemote&) = delete;

    bool ok() const { return ok_; }
    QString config_path() const { return volume_ + QStringLiteral("/config.json"); }
    // Takes the volume away, so that detection finds no remote.
    bool unplug() { return QDir(volume_).removeRecursively(); }

private:
    QTemporaryDir temp_;
    QString volume_;
    bool ok_ = false;
};

// A path that names no file: reading it fails and clears the cached path.
const QString kNoFile = QStringLiteral("/nonexistent-lumenstave-volume/config.json");

void poll_tick_cached_path(benchmark::State& state) {
    SimulatedRemote remote;
    SettingsInterface settings(nullptr);
    MainController controller(&settings);
    controller.check_device_connection();
    if (!remote.ok() || !controller.has_cached_path() || !controller.error_text().isEmpty()) {
        state.SkipWithError("the simulated remote was not read");
        return;
    }
    for (auto _ : state) controller.check_device_connection();
    if (!controller.has_cached_path()) state.SkipWithError("the cached path was dropped");
}
BENCHMARK(poll_tick_cached_path);

// The tick after a remote is plugged in: detection, reading and parsing the
// file, translating it and handing it to the settings interface. Between
// ticks, outside the timing, a failed read clears the cached path again.
void poll_tick_reads_file(benchmark::State& state) {
    SimulatedRemote remote;
    SettingsInterface settings(nullptr);
    MainController controller(&settings);
    if (!remote.ok()) {
        state.SkipWithError("the simulated remote could not be made");
        return;
    }
    for (auto _ : state) {
        state.PauseTiming();
        controller._read_settings_from_device(kNoFile);
        state.ResumeTiming();
        controller.check_device_connection();
    }
    if (!controller.has_cached_path() || controller.family_type() != QStringLiteral("Lumenstave")) {
        state.SkipWithError("the tick did not read the simulated remote");
    }
}
BENCHMARK(poll_tick_reads_file)->Unit(benchmark::kMicrosecond);

// The tick while nothing is plugged in: detection fails, the message is set
// and logged.
void poll_tick_no_remote(benchmark::State& state) {
    SimulatedRemote remote;
    SettingsInterface settings(nullptr);
    MainController controller(&settings);
    if (!remote.ok() || !remote.unplug()) {
        state.SkipWithError("the simulated remote could not be made and unplugged");
        return;
    }
    for (auto _ : state) controller.check_device_connection();
    if (controller.has_cached_path() || controller.error_text() != QString::fromUtf8(NOT_DETECTED_MESSAGE.data())) {
        state.SkipWithError("the tick found a remote that is not there");
    }
}
BENCHMARK(poll_tick_no_remote)->Unit(benchmark::kMicrosecond);

// The settings interface takes over a record. "changing" alternates between
// the defaults and an edited record, so every field changes and notifies;
// "unchanged" gives the record it already holds, as a re-read of the same
// remote does.
void settings_interface_set_settings(benchmark::State& state, bool changing) {
    const auto record = bench::record_of(bench::EDITED_CONFIG_JSON);
    if (!record) {
        state.SkipWithError("the edited fixture is not a device record");
        return;
    }
    const auto edited = translate_json_to_settings(*record);
    if (!edited || *edited == DEFAULT_SETTINGS) {
        state.SkipWithError("the edited fixture does not give a record other than the defaults");
        return;
    }
    SettingsInterface settings(nullptr);
    settings.set_settings(*edited);
    bool flip = false;
    for (auto _ : state) {
        settings.set_settings(changing && flip ? DEFAULT_SETTINGS : *edited);
        flip = !flip;
    }
    benchmark::DoNotOptimize(settings.unsaved_changes());
}
BENCHMARK_CAPTURE(settings_interface_set_settings, changing, true);
BENCHMARK_CAPTURE(settings_interface_set_settings, unchanged, false);

// How long the GUI thread goes without running its events while a firmware
// update waits for BOOT.TXT (1.5 s here) and while the version check waits for
// a server that accepts and never answers (1.5 s limit). A 10 ms timer ticks
// throughout; `longest_gap_ms` is the longest time between two of its ticks,
// the time the window could not have repainted.
void window_gap_during_boot_wait(benchmark::State& state) {
    SimulatedRemote remote;
    QTemporaryDir temp;
    const QString firmware = temp.filePath(QStringLiteral("fw.bin"));
    QFile file(firmware);
    if (!remote.ok() || !file.open(QIODevice::WriteOnly) || file.write("firmware") != 8 || !file.flush()) {
        state.SkipWithError("cannot set up the simulated remote");
        return;
    }
    file.close();
    SettingsInterface settings(nullptr);
    MainController controller(&settings);
    controller.set_boot_wait(std::chrono::milliseconds(1500), std::chrono::milliseconds(500));
    qint64 gap = 0;
    for (auto _ : state) {
        test::TickRecorder ticks;
        controller.update_firmware(QStringLiteral("file://") + firmware);
        gap = std::max(gap, ticks.longest_gap_ms());
    }
    state.counters["longest_gap_ms"] = static_cast<double>(gap);
}
BENCHMARK(window_gap_during_boot_wait)->Iterations(1)->Unit(benchmark::kMillisecond);

void window_gap_during_stalled_version_check(benchmark::State& state) {
    test::SilentServer server;
    if (!server.ok()) {
        state.SkipWithError("cannot listen on the loopback");
        return;
    }
    SettingsInterface settings(nullptr);
    MainController controller(&settings);
    controller.set_version_source(fmt::format("https://127.0.0.1:{}/lumenstave/w/", server.port()), {"", 1500, 1500});
    qint64 gap = 0;
    for (auto _ : state) {
        test::TickRecorder ticks;
        benchmark::DoNotOptimize(controller.check_for_firmware_update());
        gap = std::max(gap, ticks.longest_gap_ms());
    }
    state.counters["longest_gap_ms"] = static_cast<double>(gap);
}
BENCHMARK(window_gap_during_stalled_version_check)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
