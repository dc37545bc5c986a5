// A plug, an unplug or a mount that the system tells the program about, so
// that it looks for the remote at once instead of at the next poll.
#pragma once

#include <QObject>

namespace lumen::platform {

class DeviceEvents : public QObject {
    Q_OBJECT

public:
    // The one instance, made on first use on the thread that uses it first
    // (the GUI thread).
    static DeviceEvents& instance();

signals:
    // What the system knows of the remote's volume may have changed.
    void volumes_changed();
};

}  // namespace lumen::platform
