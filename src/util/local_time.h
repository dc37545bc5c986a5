// Times as the person reads them: in this computer's local time, with the
// zone's name and its offset from UTC.
#pragma once

#include <optional>
#include <string_view>

#include <QString>

#include "util/backups.h"

namespace lumen {

// "2026-07-02 16:00:00 CEST (UTC+02:00)", or "... UTC" where the zone is
// UTC; a zone without a name of letters shows its offset alone ("... UTC-03:30").
// The offset keeps a time unambiguous across a change to or from summer time.
QString local_time_text(backups::Time taken);
// When the backup `id` was taken, in that form; empty for an id of another shape.
QString backup_time_text(std::string_view id);

}  // namespace lumen
