/*
 * Turns a backup's moment into local wall-clock text with its zone and UTC offset;
 * backup_time_text reads the moment from an id and passes it to local_time_text.
 */
#include "util/local_time.h"

#include <algorithm>
#include <cstdlib>

#include <QDateTime>

namespace lumen {

QString local_time_text(backups::Time taken) {
    const QDateTime local = QDateTime::fromMSecsSinceEpoch(taken.time_since_epoch().count(), Qt::LocalTime);
    const int offset = local.offsetFromUtc();
    QString from_utc = QStringLiteral("UTC");
    if (offset != 0) {
        // The offset comes in seconds. For -12600 the absolute value gives 210 minutes, written as
        // "-03:30"; taking the sign apart keeps the division and remainder from going negative.
        const int minutes = std::abs(offset) / 60;
        from_utc += QStringLiteral("%1%2:%3")
                        .arg(offset < 0 ? QLatin1Char('-') : QLatin1Char('+'))
                        .arg(minutes / 60, 2, 10, QLatin1Char('0'))
                        .arg(minutes % 60, 2, 10, QLatin1Char('0'));
    }
    const QString time = local.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss "));
    // The zone's own short name where it has one ("CEST"); some zones have
    // only a number ("-03"), which the offset says better.
    const QString zone = local.timeZoneAbbreviation();
    const bool named = std::any_of(zone.begin(), zone.end(), [](QChar c) { return c.isLetter(); });
    // With offset zero from_utc stays "UTC", so a zone called UTC is written once and not as "UTC
    // (UTC)".
    if (!named || zone == from_utc) return time + from_utc;
    return time + zone + QStringLiteral(" (") + from_utc + QLatin1Char(')');
}

QString backup_time_text(std::string_view id) {
    const auto taken = backups::taken_at(id);
    return taken ? local_time_text(*taken) : QString();
}

}  // namespace lumen
