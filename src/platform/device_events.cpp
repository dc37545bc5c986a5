/*
 * Keeps the event object as a function-local static, built at the first call.
 */
#include "platform/device_events.h"

namespace lumen::platform {

DeviceEvents& DeviceEvents::instance() {
    static DeviceEvents events;
    return events;
}

}  // namespace lumen::platform
