/*
 * Parses the generated record text anew on each call, keeping its key order.
 */
#include "version.h"

#include "version_record.h"

namespace lumen {

nlohmann::ordered_json get_versions() { return nlohmann::ordered_json::parse(LUMEN_VERSION_RECORD); }

}  // namespace lumen
