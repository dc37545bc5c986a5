/*
 * Writes a moment as local time with its offset from UTC, and does the same for the moment that
 * taken_at finds in a backup's id.
 */
#include "util/local_time.h"

#include <cstdlib>

#include <QDateTime>

namespace lumen {

QString local_time_text(backups::Time taken) {
    const QDateTime local = QDateTime::fromMSecsSinceEpoch(taken.time_since_epoch().count(), Qt::LocalTime);
    const int offset = local.offsetFromUtc();
    QString zone = QStringLiteral("UTC");
    if (offset != 0) {
        // An offset of -12600 seconds gives 210 minutes and so "-03:30"; the sign comes from
        // `offset`, since abs drops it.
        const int minutes = std::abs(offset) / 60;
        zone += QStringLiteral("%1%2:%3")
                    .arg(offset < 0 ? QLatin1Char('-') : QLatin1Char('+'))
                    .arg(minutes / 60, 2, 10, QLatin1Char('0'))
                    .arg(minutes % 60, 2, 10, QLatin1Char('0'));
    }
    return local.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss ")) + zone;
}

QString backup_time_text(std::string_view id) {
    const auto taken = backups::taken_at(id);
    return taken ? local_time_text(*taken) : QString();
}

}  // namespace lumen
