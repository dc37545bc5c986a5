// Log lines: the %(field)s layout formatter, and the size-rotated log file
// writing lines (each flushed) into a temporary folder.
#include <cstdint>
#include <memory>
#include <string>

#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <spdlog/details/log_msg.h>

#include "util/config.h"
#include "util/logging.h"

using namespace lumen;

namespace {

// A line the controller writes whenever it reads the remote.
spdlog::details::log_msg controller_line() {
    static const std::string logger = std::string(logging::TOP_CHANNEL) + ".main_controller";
    return spdlog::details::log_msg(
        spdlog::source_loc{"/home/user/lumenstave/src/main_controller.cpp", 133, "_read_settings_from_device"}, logger,
        spdlog::level::info, "setting the cached file path to /Volumes/LUMENSTAVE/config.json");
}

void layout_formatter(benchmark::State& state, const std::string& layout) {
    logging::LayoutFormatter formatter(layout);
    const auto msg = controller_line();
    spdlog::memory_buf_t line;
    std::size_t bytes = 0;
    for (auto _ : state) {
        line.clear();
        formatter.format(msg, line);
        bytes += line.size();
        benchmark::DoNotOptimize(line.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
}
BENCHMARK_CAPTURE(layout_formatter, default_layout, LogSettings{}.log_string);
BENCHMARK_CAPTURE(layout_formatter, padded_levelname,
                  std::string("%(asctime)s %(levelname)-8s %(name)s %(module)s.%(funcName)s():%(lineno)d %(message)s"));

// The default limits (128 KB, 10 backups), and a 4 KB limit that rolls the
// file over every few dozen lines.
void rotating_file_sink(benchmark::State& state) {
    QTemporaryDir folder;
    if (!folder.isValid()) {
        state.SkipWithError("no temporary folder");
        return;
    }
    const std::int64_t max_bytes = state.range(0) * 1024;
    std::unique_ptr<logging::RotatingFileSink> sink;
    try {
        sink = std::make_unique<logging::RotatingFileSink>(
            folder.filePath(QStringLiteral("lumenstaveconfiguration.log")).toStdString(), max_bytes, 10);
    } catch (const std::exception& e) {
        state.SkipWithError(e.what());
        return;
    }
    sink->set_formatter(std::make_unique<logging::LayoutFormatter>(LogSettings{}.log_string));

    const auto msg = controller_line();
    spdlog::memory_buf_t line;
    logging::LayoutFormatter(LogSettings{}.log_string).format(msg, line);
    for (auto _ : state) sink->log(msg);

    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * line.size()));
    state.counters["line_bytes"] = static_cast<double>(line.size());
    if (sink->write_failures() != 0) state.SkipWithError("lines failed to reach the log file");
}
BENCHMARK(rotating_file_sink)->ArgName("max_kb")->Arg(128)->Arg(4);

}  // namespace
