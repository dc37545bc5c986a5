// The layouts folder listed as the Layouts menu and its list of all layouts
// list it: the first listing (every file read) and a later one (nothing
// changed, so each file is only looked at), for 100, 1000 and 10000 layouts;
// and the first 15 of them as the menu takes them.
//
// The data folder is a temporary home of the benchmark's own.
#include <filesystem>
#include <fstream>
#include <string>

#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include "layout_file.h"
#include "main_controller.h"
#include "profiles.h"
#include "settings.h"
#include "util/paths.h"

using namespace lumen;

namespace {

// A home with `count` layouts in its data folder, for as long as it lives.
class LayoutsHome {
public:
    explicit LayoutsHome(int count) : old_home_(qgetenv("HOME")) {
        qputenv("HOME", home_.path().toUtf8());
        for (const char* variable : {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_STATE_HOME"}) qunsetenv(variable);
        const auto folder = paths::layout_dir();
        std::filesystem::create_directories(folder);
        for (int i = 0; i < count; ++i) {
            const std::string name = "Talk " + std::to_string(i * 7919 % (count + 1)) + " of the series";
            std::ofstream(folder / layout_file::file_name_for(name), std::ios::binary)
                << *layout_file::layout_text(name, DEFAULT_SETTINGS.keystrokes);
        }
    }
    ~LayoutsHome() { qputenv("HOME", old_home_); }
    LayoutsHome(const LayoutsHome&) = delete;
    LayoutsHome& operator=(const LayoutsHome&) = delete;

private:
    QTemporaryDir home_;
    QByteArray old_home_;
};

void BM_ListLayoutsFirstTime(benchmark::State& state) {
    LayoutsHome home(static_cast<int>(state.range(0)));
    SettingsInterface settings(nullptr);
    MainController controller(&settings);
    for (auto _ : state) {
        ProfilesInterface profiles(&settings, &controller);
        benchmark::DoNotOptimize(profiles.list_layouts());
    }
}
BENCHMARK(BM_ListLayoutsFirstTime)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

void BM_ListLayoutsAgain(benchmark::State& state) {
    LayoutsHome home(static_cast<int>(state.range(0)));
    SettingsInterface settings(nullptr);
    MainController controller(&settings);
    ProfilesInterface profiles(&settings, &controller);
    profiles.list_layouts();
    for (auto _ : state) benchmark::DoNotOptimize(profiles.list_layouts());
}
BENCHMARK(BM_ListLayoutsAgain)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

void BM_MenuLayouts(benchmark::State& state) {
    LayoutsHome home(static_cast<int>(state.range(0)));
    SettingsInterface settings(nullptr);
    MainController controller(&settings);
    ProfilesInterface profiles(&settings, &controller);
    profiles.list_layouts();
    for (auto _ : state) benchmark::DoNotOptimize(profiles.layouts(15));
}
BENCHMARK(BM_MenuLayouts)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

}  // namespace
