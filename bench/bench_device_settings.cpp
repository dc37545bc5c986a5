// The remote's settings record: parsing config.json, taking the parsed value
// as a record, writing it back, and the translation between keystroke strings
// and key codes that stands between the file and the window.
#include <cstdint>
#include <string>
#include <string_view>

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include "bench_fixtures.h"
#include "util/settings_model.h"
#include "util/settings_translation.h"

using namespace lumen;

namespace {

void parse_config_json(benchmark::State& state, const std::string& text) {
    for (auto _ : state) {
        auto value = nlohmann::ordered_json::parse(text);
        benchmark::DoNotOptimize(value);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK_CAPTURE(parse_config_json, default_remote, bench::DEFAULT_CONFIG_JSON);
BENCHMARK_CAPTURE(parse_config_json, edited_remote, bench::EDITED_CONFIG_JSON);

void firmware_settings_from_json(benchmark::State& state, const std::string& text) {
    const auto value = nlohmann::ordered_json::parse(text);
    if (!FirmwareSettings::from_json(value)) {
        state.SkipWithError("the fixture is not a device record");
        return;
    }
    for (auto _ : state) {
        auto record = FirmwareSettings::from_json(value);
        benchmark::DoNotOptimize(record);
    }
}
BENCHMARK_CAPTURE(firmware_settings_from_json, default_remote, bench::DEFAULT_CONFIG_JSON);
BENCHMARK_CAPTURE(firmware_settings_from_json, edited_remote, bench::EDITED_CONFIG_JSON);

void firmware_settings_to_json_text(benchmark::State& state, const std::string& text) {
    const auto record = bench::record_of(text);
    if (!record) {
        state.SkipWithError("the fixture is not a device record");
        return;
    }
    std::size_t bytes = 0;
    for (auto _ : state) {
        std::string written = record->to_json_text();
        bytes += written.size();
        benchmark::DoNotOptimize(written);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
}
BENCHMARK_CAPTURE(firmware_settings_to_json_text, default_remote, bench::DEFAULT_CONFIG_JSON);
BENCHMARK_CAPTURE(firmware_settings_to_json_text, edited_remote, bench::EDITED_CONFIG_JSON);

// --- Keystroke strings and key codes ---

void keystroke_to_key_modifier(benchmark::State& state, std::string_view keystroke) {
    for (auto _ : state) {
        auto codes = _translate_keystroke_to_key_modifier(keystroke);
        benchmark::DoNotOptimize(codes);
    }
}
BENCHMARK_CAPTURE(keystroke_to_key_modifier, named_key, std::string_view("RIGHT"));
BENCHMARK_CAPTURE(keystroke_to_key_modifier, character, std::string_view("b"));
BENCHMARK_CAPTURE(keystroke_to_key_modifier, ctrl_f5, std::string_view("CTRL + F5"));
BENCHMARK_CAPTURE(keystroke_to_key_modifier, logo_umlaut, std::string_view("LOGO + \xC3\xBC"));
BENCHMARK_CAPTURE(keystroke_to_key_modifier, eight_modifiers,
                  std::string_view("CTRL + SHIFT + ALT + LOGO + RCTRL + RSHIFT + RALT + RLOGO + PAGEDOWN"));

void key_modifier_to_keystroke(benchmark::State& state, std::int64_t key, std::int64_t modifier) {
    if (!_translate_key_modifier_to_keystroke(key, modifier)) {
        state.SkipWithError("the key code names no character");
        return;
    }
    for (auto _ : state) {
        auto text = _translate_key_modifier_to_keystroke(key, modifier);
        benchmark::DoNotOptimize(text);
    }
}
BENCHMARK_CAPTURE(key_modifier_to_keystroke, named_key, 148, 0);
BENCHMARK_CAPTURE(key_modifier_to_keystroke, character, 98, 0);
BENCHMARK_CAPTURE(key_modifier_to_keystroke, ctrl_f5, 132, 1);
BENCHMARK_CAPTURE(key_modifier_to_keystroke, logo_umlaut, 252, 8);
BENCHMARK_CAPTURE(key_modifier_to_keystroke, eight_modifiers, 147, 255);

// --- Whole records: what a read and a save translate ---

void translate_json_to_settings_record(benchmark::State& state, const std::string& text) {
    const auto record = bench::record_of(text);
    if (!record || !translate_json_to_settings(*record)) {
        state.SkipWithError("the fixture does not translate to a window record");
        return;
    }
    for (auto _ : state) {
        auto settings = translate_json_to_settings(*record);
        benchmark::DoNotOptimize(settings);
    }
}
BENCHMARK_CAPTURE(translate_json_to_settings_record, default_remote, bench::DEFAULT_CONFIG_JSON);
BENCHMARK_CAPTURE(translate_json_to_settings_record, edited_remote, bench::EDITED_CONFIG_JSON);

void translate_settings_to_json_record(benchmark::State& state, const std::string& text) {
    const auto record = bench::record_of(text);
    if (!record) {
        state.SkipWithError("the fixture is not a device record");
        return;
    }
    const auto settings = translate_json_to_settings(*record);
    if (!settings || !translate_settings_to_json(*settings, record->firmwareVersion, "Lumenstave")) {
        state.SkipWithError("the fixture does not translate back to a device record");
        return;
    }
    for (auto _ : state) {
        auto written = translate_settings_to_json(*settings, record->firmwareVersion, "Lumenstave");
        benchmark::DoNotOptimize(written);
    }
}
BENCHMARK_CAPTURE(translate_settings_to_json_record, default_remote, bench::DEFAULT_CONFIG_JSON);
BENCHMARK_CAPTURE(translate_settings_to_json_record, edited_remote, bench::EDITED_CONFIG_JSON);

}  // namespace
