// The application's own settings file, and access to the remote's volume.
#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>
#include <spdlog/common.h>

#include "util/app_settings.h"
#include "util/settings_model.h"
#include "util/usb_listing.h"

namespace lumen {

// Reads app_settings_file: no file gives the defaults; a file that cannot be
// read or does not fit the records gives the failure's description.
std::expected<AppSettings, std::string> read_app_settings();

// ---------------------------------------------------------------------------
// The remote's volume: where it is, and its settings file.
//
// Every operation looks afresh and keeps nothing between calls. Failures come
// back as a message beside the result and are logged at ERROR on the "config"
// channel; nothing is thrown.

// What the user reads when no remote was found.
inline constexpr std::string_view NOT_DETECTED_MESSAGE =
    "Lumenstave device not detected. Press and hold config button while connected to a USB port.";
// What the user reads when the settings file cannot be opened, parsed or taken as a record.
inline constexpr std::string_view READ_FAILURE_MESSAGE = "Could not read settings from device";
// On a system without detection; {} is the system's name ("Linux").
inline constexpr std::string_view UNSUPPORTED_SYSTEM_MESSAGE_FORMAT =
    "We have detected the OS you are running is {}. Unfortunately we haven't implemented device detection support "
    "for this OS yet.";
std::string unsupported_system_message(std::string_view os_name);

// Linux finds the remote through the disk service UDisks2 on the system bus.
inline constexpr std::string_view NO_DISK_SERVICE_MESSAGE =
    "Finding the remote needs the UDisks2 service (Debian package udisks2), which is not running.";
inline constexpr std::string_view NO_SYSTEM_BUS_MESSAGE =
    "Finding the remote needs the UDisks2 service (Debian package udisks2) on the system bus, which cannot be "
    "reached.";
// The remote is plugged in, but the disk service refused or failed to mount
// it; {} is the service's reason.
inline constexpr std::string_view MOUNT_FAILED_MESSAGE_FORMAT =
    "The remote is plugged in, but its volume could not be opened: {}. Open it in your file manager, or unplug it "
    "and plug it in again to try once more.";

// The disk service holds its name on the bus but does not answer (or answers
// nonsense); it is asked again every few seconds.
inline constexpr std::string_view DISK_SERVICE_SILENT_MESSAGE =
    "The UDisks2 service does not answer, so the remote cannot be found now; it is asked again every few seconds.";
// The remote is plugged in and the mount that the program asked for runs.
inline constexpr std::string_view OPENING_VOLUME_MESSAGE = "Opening the remote's volume\u2026";
// How long macOS's listings may take: system_profiler takes about a second
// where many devices are plugged in, diskutil a tenth of a second for each
// disk. Detection blocks the window's input while it waits, so a program
// that hangs must not hold it for longer than these.
inline constexpr std::chrono::milliseconds SYSTEM_PROFILER_TIME_LIMIT{10'000};
inline constexpr std::chrono::milliseconds DISKUTIL_TIME_LIMIT{5'000};

// Where the remote's volume is taken to be mounted on macOS, whatever the system did.
inline constexpr std::string_view MACOS_REMOTE_LOCATION = "/Volumes/LUMENSTAVE";
// The settings file in the root of the remote's volume.
inline constexpr std::string_view DEVICE_SETTINGS_FILE_NAME = "config.json";
// Names a folder that plays the remote's volume (see tools/simulator). While
// it is set and not empty, detection on every system gives that folder while
// it exists and nothing while it does not.
inline constexpr std::string_view SIMULATED_VOLUME_VARIABLE = "LUMENSTAVE_SIMULATED_VOLUME";

struct DetectionResult {
    std::optional<std::string> location;  // the volume's root, without a trailing separator
    std::string error;                    // empty unless the remote cannot be looked for, or not opened
    // The error was logged once when it happened (a refused mount) and is not
    // logged again at every look.
    bool reported = false;
    bool operator==(const DetectionResult&) const = default;
};

struct PathResult {
    std::string path;       // empty when there is none
    std::string error;      // empty on success
    bool reported = false;  // as in DetectionResult
    bool operator==(const PathResult&) const = default;
};

struct ReadResult {
    std::optional<FirmwareSettings> record;
    std::string error;  // empty on success
};

// Where the remote's volume is now: a drive caption on Windows ("E:");
// MACOS_REMOTE_LOCATION on macOS, or the volume's mount point where the USB
// listing names no device and diskutil finds it; the mount point that the disk
// service gives on Linux; the unsupported-system message elsewhere. On Linux
// without the disk service the message says so; a refused mount gives its
// message once logged, and so do a mount that runs (OPENING_VOLUME_MESSAGE,
// not an error) and a service that does not answer. A platform facility that fails (WMI, system_profiler,
// diskutil) gives no location and no message, and one ERROR line naming the
// cause. On macOS system_profiler is stopped after SYSTEM_PROFILER_TIME_LIMIT,
// and all the diskutil calls of one look together after DISKUTIL_TIME_LIMIT;
// a program that prints more than its listing's size limit is stopped at
// once. One disk whose `diskutil info` answer cannot be read (not a property
// list, too large, the program killed) is passed over with one WARNING line,
// and the disks after it are still looked at.
DetectionResult get_drive_caption();

// The macOS USB listing from `system_profiler -xml SPUSBDataType`, possibly
// empty. When the program fails or prints something unusable, the cause is
// logged at ERROR and the listing is empty.
std::vector<USBDeviceTree> get_all_usb_devices_data();
// The listing's leaves without hubs and buses, in listing order.
std::vector<USBDevice> get_end_usb_devices_data();
// The leaves of the trees, depth first; a node with "_items" (even an empty
// list) contributes its children's leaves, never itself (usb_listing_leaves).
std::vector<USBDevice> _extract_leaf_devices(const std::vector<USBDeviceTree>& trees);
// The devices that are neither hubs nor buses, order kept.
std::vector<USBDevice> _filter_end_devices(const std::vector<USBDevice>& devices);
// The name starts with "USB", a digit, any character but a line feed, a digit, " Hub".
bool _is_hub(const USBDevice& device);
// The name starts with "USB", two digits, "Bus".
bool _is_bus(const USBDevice& device);

// The remote's settings file: the location followed by "/config.json".
PathResult get_config_file_path();
// Linux: further remotes plugged in beside the one detection gives, as a
// person tells them apart ("/dev/sdc1 at /media/ada/LUMENSTAVE1"); the one in
// use stays in use until it leaves. Elsewhere, and with a simulated remote,
// none. Answers from what the disk service already told, without waiting.
std::vector<std::string> other_remotes();
// Reads the settings file at `path` (resolved by get_config_file_path when
// empty) as UTF-8 JSON into the device record, whole or not at all.
ReadResult read_config_json(const std::string& path = {});
// The device record in the settings file at `path`, under the same rules as
// read_config_json, or the reason there is none; nothing is logged. For
// checking that a file is still the one that was read, and for files of the
// remote's format elsewhere (backups, exports).
std::expected<FirmwareSettings, std::string> read_device_record(const std::string& path);

}  // namespace lumen
