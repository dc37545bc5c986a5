// The version record, generated from git when the program is built.
#pragma once

#include <nlohmann/json.hpp>

namespace lumen {

// {"date", "dirty", "error", "full-revisionid", "version"}, in that order.
nlohmann::ordered_json get_versions();

}  // namespace lumen
