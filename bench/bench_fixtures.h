// Inputs shared by the benchmarks: the remote's config.json as a new remote
// keeps it and as a person has edited it.
#pragma once

#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "util/settings_model.h"

namespace lumen::bench {

// What a new remote keeps: product 4, forward RIGHT, back LEFT, blank B in
// both sets, no delay, no light fields.
inline const std::string DEFAULT_CONFIG_JSON =
    R"({"firmwareVersion":"1.0.0","productType":4,"forwardAKey":148,"forwardAModifier":0,"backAKey":149,)"
    R"("backAModifier":0,"blankAKey":66,"blankAModifier":0,"forwardBKey":148,"forwardBModifier":0,"backBKey":149,)"
    R"("backBModifier":0,"blankBKey":66,"blankBModifier":0,"keystrokeDelayTime":0,"lightRepeatA":null,)"
    R"("lightRepeatB":null,"lightCueAnimation":null})";

// An edited remote: PAGEDOWN / PAGEUP / B in set A, CTRL + F5, CTRL + SHIFT +
// LEFT and LOGO + ü in set B, a 250 ms delay, light fields set.
inline const std::string EDITED_CONFIG_JSON =
    R"({"firmwareVersion":"2.1.0","productType":4,"forwardAKey":147,"forwardAModifier":0,"backAKey":146,)"
    R"("backAModifier":0,"blankAKey":66,"blankAModifier":0,"forwardBKey":132,"forwardBModifier":1,"backBKey":149,)"
    R"("backBModifier":3,"blankBKey":252,"blankBModifier":8,"keystrokeDelayTime":250,"lightRepeatA":3,)"
    R"("lightRepeatB":2,"lightCueAnimation":1})";

// The device record of a config.json text, or nothing when it is not one.
inline std::optional<FirmwareSettings> record_of(const std::string& text) {
    auto record = FirmwareSettings::from_json(nlohmann::ordered_json::parse(text));
    if (!record) return std::nullopt;
    return *record;
}

}  // namespace lumen::bench
