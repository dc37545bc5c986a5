// The macOS detection path without a process: system_profiler's XML listing
// parsed into the device trees, the trees walked for their leaves, hubs and
// buses filtered out, and the whole detection as a poll tick runs it.
//
// The listing is the Intel Mac fixture with its USB bus repeated: every copy
// but the last holds a flash drive where the remote sits, so the remote is
// the last end device of the listing.
#include <cstdint>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "fake_platform.h"
#include "util/config.h"

using namespace lumen;

namespace {

// Leaves per copy of the bus: a keyboard below a hub, a hub without devices,
// the Bluetooth controller and the remote; all but the hub are end devices.
constexpr std::size_t LEAVES_PER_BUS = 4;
constexpr std::size_t END_DEVICES_PER_BUS = 3;

std::string read_fixture(const std::string& name) {
    std::ifstream in(std::string(LUMEN_BENCH_DATA_DIR) + "/usb/" + name, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

void replace_all(std::string& text, std::string_view from, std::string_view to) {
    for (auto at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
        text.replace(at, from.size(), to);
    }
}

// The fixture with its bus repeated `buses` times; empty when the fixture is
// not of the expected shape.
std::string scaled_listing(std::size_t buses) {
    static std::map<std::size_t, std::string> made;
    if (auto it = made.find(buses); it != made.end()) return it->second;

    const std::string fixture = read_fixture("intel_mac.xml");
    const auto items = fixture.find("<key>_items</key>");
    const auto open = fixture.find("<array>", items);
    const auto parent = fixture.find("<key>_parentDataType</key>");
    const auto close = fixture.rfind("</array>", parent);
    if (items == std::string::npos || open == std::string::npos || parent == std::string::npos ||
        close == std::string::npos || close < open) {
        return {};
    }
    const auto begin = open + std::string_view("<array>").size();
    const std::string bus = fixture.substr(begin, close - begin);
    std::string other_bus = bus;
    replace_all(other_bus, "MBED VFS", "Flash Disk");
    replace_all(other_bus, "<string>Lumenstave</string>", "<string>USB Flash Drive</string>");
    replace_all(other_bus, "LUMENSTAVE", "UNTITLED");
    replace_all(other_bus, "Quor", "Generic");

    std::string listing = fixture.substr(0, begin);
    for (std::size_t i = 1; i < buses; ++i) listing += other_bus;
    listing += bus;
    listing += fixture.substr(close);
    return made[buses] = listing;
}

// A platform that plays macOS and answers system_profiler with the listing.
struct DarwinWithListing {
    explicit DarwinWithListing(std::size_t buses) : listing(scaled_listing(buses)) {
        fake.os = "Darwin";
        fake.captured = platform::ProcessOutput{0, listing};
    }
    std::string listing;
    test::FakePlatform fake;
    platform::ScopedPlatform scoped{fake};
};

// Checks the listing's shape once; false (and the benchmark skipped) when
// the fixture no longer gives the expected devices.
bool listing_as_expected(benchmark::State& state, std::size_t buses) {
    const auto trees = get_all_usb_devices_data();
    const auto leaves = _extract_leaf_devices(trees);
    const auto end_devices = _filter_end_devices(leaves);
    if (leaves.size() != LEAVES_PER_BUS * buses || end_devices.size() != END_DEVICES_PER_BUS * buses) {
        state.SkipWithError("the scaled listing does not hold the expected devices");
        return false;
    }
    state.counters["leaf_devices"] = static_cast<double>(leaves.size());
    return true;
}

void usb_listing_parse_xml(benchmark::State& state) {
    const auto buses = static_cast<std::size_t>(state.range(0));
    DarwinWithListing mac(buses);
    if (!listing_as_expected(state, buses)) return;
    for (auto _ : state) {
        auto trees = get_all_usb_devices_data();
        benchmark::DoNotOptimize(trees);
        mac.fake.captured_runs.clear();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * mac.listing.size()));
}

void usb_extract_leaf_devices(benchmark::State& state) {
    const auto buses = static_cast<std::size_t>(state.range(0));
    DarwinWithListing mac(buses);
    if (!listing_as_expected(state, buses)) return;
    const auto trees = get_all_usb_devices_data();
    for (auto _ : state) {
        auto leaves = _extract_leaf_devices(trees);
        benchmark::DoNotOptimize(leaves);
    }
}

void usb_filter_end_devices(benchmark::State& state) {
    const auto buses = static_cast<std::size_t>(state.range(0));
    DarwinWithListing mac(buses);
    if (!listing_as_expected(state, buses)) return;
    const auto leaves = _extract_leaf_devices(get_all_usb_devices_data());
    for (auto _ : state) {
        auto end_devices = _filter_end_devices(leaves);
        benchmark::DoNotOptimize(end_devices);
    }
}

// What each poll tick does on macOS while no settings file is cached.
void usb_detect_remote_on_darwin(benchmark::State& state) {
    const auto buses = static_cast<std::size_t>(state.range(0));
    DarwinWithListing mac(buses);
    if (!listing_as_expected(state, buses)) return;
    if (get_drive_caption().location != std::string(MACOS_REMOTE_LOCATION)) {
        state.SkipWithError("the remote is not found in the scaled listing");
        return;
    }
    for (auto _ : state) {
        auto detection = get_drive_caption();
        benchmark::DoNotOptimize(detection);
        mac.fake.captured_runs.clear();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * mac.listing.size()));
}

// One bus as the fixture has it (4 leaf devices), and 50 of them (200).
BENCHMARK(usb_listing_parse_xml)->ArgName("buses")->Arg(1)->Arg(50)->Unit(benchmark::kMicrosecond);
BENCHMARK(usb_extract_leaf_devices)->ArgName("buses")->Arg(1)->Arg(50)->Unit(benchmark::kMicrosecond);
BENCHMARK(usb_filter_end_devices)->ArgName("buses")->Arg(1)->Arg(50)->Unit(benchmark::kMicrosecond);
BENCHMARK(usb_detect_remote_on_darwin)->ArgName("buses")->Arg(1)->Arg(50)->Unit(benchmark::kMicrosecond);

}  // namespace
