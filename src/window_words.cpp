#include "window_words.h"

#include <cmath>

#include <QLocale>

namespace lumen {

QString WindowWords::size_text(double bytes) {
    if (!std::isfinite(bytes) || bytes < 0) return tr("unknown");
    const auto whole = static_cast<qint64>(std::llround(bytes));
    if (whole == 1) return tr("1 byte");
    if (whole < 1024) return tr("%1 bytes").arg(whole);
    // Qt's own binary units in the person's locale, as its file dialogs show them.
    return QLocale().formattedDataSize(whole, 2, QLocale::DataSizeIecFormat);
}

QString WindowWords::delay_text(double seconds) {
    if (seconds == 0) return tr("None");
    return tr("%1 s").arg(QString::number(seconds, 'g', 6));
}

}  // namespace lumen
