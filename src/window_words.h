// Sizes and delays in the words the window uses for them everywhere, so that
// one file size or one delay never reads two ways in two places.
#pragma once

#include <QObject>
#include <QString>

namespace lumen {

class WindowWords : public QObject {
    Q_OBJECT

public:
    explicit WindowWords(QObject* parent = nullptr) : QObject(parent) {}

    // A size in binary units with two decimals, as file dialogs give it
    // ("292.97 KiB", "1.50 MiB"); below 1 KiB in bytes ("1 byte", "1000 bytes").
    static QString size_text(double bytes);
    // A keystroke delay in seconds as the delay choice gives it: "None" for
    // none, otherwise "0.25 s", "0.5 s", "1 s".
    static QString delay_text(double seconds);

    Q_INVOKABLE QString size(double bytes) const { return size_text(bytes); }
    Q_INVOKABLE QString delay(double seconds) const { return delay_text(seconds); }
};

}  // namespace lumen
