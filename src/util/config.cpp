#include "util/config.h"

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <memory>
#include <system_error>

#include <QFileInfo>
#include <QRegularExpression>
#include <QString>
#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "platform/platform.h"
#include "platform/remote_disk.h"
#include "util/disk_listing.h"
#include "util/file_io.h"
#include "util/logging.h"
#include "util/paths.h"

namespace lumen {

std::expected<AppSettings, std::string> read_app_settings() {
    const auto file = paths::app_settings_file();
    const std::u8string utf8 = file.u8string();
    const std::string path(utf8.begin(), utf8.end());
    // No file, and a link that leads to none, give the defaults; a name that
    // cannot be looked up (a loop of links, no permission) is read and fails
    // with its reason.
    std::error_code ec;
    if (!std::filesystem::exists(file, ec) && !ec) return AppSettings{};
    auto content = file_io::read_regular_file(path, file_io::SETTINGS_FILE_LIMIT);
    if (!content) return std::unexpected(fmt::format("Cannot read the application settings: {}", content.error()));
    auto parsed = parse_app_settings(*content);
    if (!parsed) return std::unexpected(fmt::format("Invalid application settings in {}: {}", path, parsed.error()));
    return parsed;
}

// ---------------------------------------------------------------------------
// The remote's volume

namespace {

std::shared_ptr<spdlog::logger> config_log() { return logging::channel("config"); }

// Product names that the remote's first medium carries in the macOS listing.
constexpr std::string_view REMOTE_MEDIUM_MARKS[] = {"Quor", "MBED", "LUMENSTAVE"};

// Runs system_profiler and parses its listing; a failure comes back as its cause.
std::expected<std::vector<USBDeviceTree>, std::string> read_usb_listing() {
    auto run = platform::current().run_and_capture("system_profiler", {"-xml", "SPUSBDataType"},
                                                   {SYSTEM_PROFILER_TIME_LIMIT, USB_LISTING_LIMIT});
    if (!run) return std::unexpected(run.error());
    if (run->exit_code != 0) {
        return std::unexpected(fmt::format("system_profiler ended with exit status {}", run->exit_code));
    }
    return parse_usb_listing(run->standard_output);
}

// --- Detection per system ---

std::optional<std::string> simulated_volume() {
    const QString folder = qEnvironmentVariable(SIMULATED_VOLUME_VARIABLE.data());
    if (folder.isEmpty()) return std::nullopt;
    return folder.toStdString();
}

DetectionResult detect_simulated(std::string folder) {
    if (!QFileInfo(QString::fromStdString(folder)).isDir()) return {};
    while (folder.size() > 1 && (folder.back() == '/' || folder.back() == '\\')) folder.pop_back();
    return {std::move(folder), {}};
}

// The helpers below give the detection result, or the cause of a platform
// facility's failure; get_drive_caption logs, so that its name is on the line.
using Detection = std::expected<DetectionResult, std::string>;

Detection detect_on_windows() {
    auto disks = platform::current().logical_disks();
    if (!disks) return std::unexpected("Cannot list the logical disks through WMI: " + disks.error());
    return DetectionResult{platform::first_remote_disk_caption(*disks), {}};
}

bool is_remote(const USBDevice& device) {
    if (!device.Media || device.Media->empty()) return false;
    const auto& name = device.Media->front()._name;
    if (!name) return false;
    for (std::string_view mark : REMOTE_MEDIUM_MARKS) {
        if (name->find(mark) != std::string::npos) return true;
    }
    return false;
}

// The first external volume named exactly "LUMENSTAVE" on USB that is
// mounted, in diskutil's order; a disk image or an internal disk of that name
// never counts. The calls of one look share DISKUTIL_TIME_LIMIT: a diskutil
// that hangs on one disk hangs on the next as well (it waits for the same
// system service), so the look ends there rather than waiting once per disk.
Detection detect_through_diskutil() {
    auto& host = platform::current();
    const auto deadline = std::chrono::steady_clock::now() + DISKUTIL_TIME_LIMIT;
    const auto time_left = [deadline] {
        return std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    };
    const auto ask = [&](const std::vector<std::string>& arguments) {
        return host.run_and_capture("diskutil", arguments, {time_left(), DISK_ANSWER_LIMIT});
    };
    // Past the deadline a failed call is the one that was stopped for it.
    const auto failure = [&](std::string what, const std::string& error) {
        if (time_left() > std::chrono::milliseconds::zero()) return std::unexpected(what + ": " + error);
        return std::unexpected(fmt::format("{}: diskutil did not answer within {} s and was stopped", what,
                                           DISKUTIL_TIME_LIMIT.count() / 1000));
    };
    auto list = ask({"list", "-plist", "external", "physical"});
    if (!list) return failure("Cannot list the external disks", list.error());
    if (list->exit_code != 0) {
        return std::unexpected(
            fmt::format("Cannot list the external disks: diskutil ended with exit status {}", list->exit_code));
    }
    auto identifiers = parse_disk_list(list->standard_output);
    if (!identifiers) return std::unexpected("Cannot list the external disks: " + identifiers.error());
    for (const std::string& identifier : *identifiers) {
        auto run = ask({"info", "-plist", identifier});
        if (!run && time_left() <= std::chrono::milliseconds::zero())
            return failure(fmt::format("Cannot look at the disk {} and those after it", identifier), run.error());
        // A disk unplugged between the two calls is simply no longer there.
        if (run && run->exit_code != 0) continue;
        auto info = run ? parse_disk_info(run->standard_output) : std::unexpected(run.error());
        // One answer that cannot be read says nothing of the other disks.
        if (!info) {
            LOG_WARNING(config_log(), "Passing over the disk {}: {}", identifier, info.error());
            continue;
        }
        if (info->volume_name != platform::REMOTE_VOLUME_LABEL || info->bus_protocol != "USB") continue;
        if (!info->mount_point || info->mount_point->empty()) continue;
        std::string location = *info->mount_point;
        while (location.size() > 1 && location.back() == '/') location.pop_back();
        return DetectionResult{std::move(location), {}};
    }
    return DetectionResult{};
}

Detection detect_on_macos() {
    auto listing = read_usb_listing();
    if (!listing) return std::unexpected("Cannot read the USB device listing: " + listing.error());
    const std::vector<USBDevice> devices = _filter_end_devices(_extract_leaf_devices(*listing));
    for (const USBDevice& device : devices) {
        if (is_remote(device)) return DetectionResult{std::string(MACOS_REMOTE_LOCATION), {}};
    }
    // Newer macOS releases list no USB devices under this data type at all;
    // there diskutil tells each external volume's name, bus and mount point.
    if (devices.empty()) return detect_through_diskutil();
    return DetectionResult{};
}

Detection detect_on_linux() {
    using State = platform::ServiceVolume::State;
    const platform::ServiceVolume volume = platform::current().remote_volume_from_disk_service();
    switch (volume.state) {
        case State::ready:
            return DetectionResult{volume.location, {}};
        case State::no_bus:
            return DetectionResult{std::nullopt, std::string(NO_SYSTEM_BUS_MESSAGE)};
        case State::no_service:
            return DetectionResult{std::nullopt, std::string(NO_DISK_SERVICE_MESSAGE)};
        case State::mount_failed:
            // The disk service's unit logged the refusal with its cause when it came.
            return DetectionResult{std::nullopt, fmt::format(fmt::runtime(MOUNT_FAILED_MESSAGE_FORMAT), volume.reason),
                                   /*reported=*/true};
        case State::opening:
            // Not an error: the remote is there and comes in a moment.
            return DetectionResult{std::nullopt, std::string(OPENING_VOLUME_MESSAGE), /*reported=*/true};
        case State::not_answering:
            // The disk service's unit said so once, with the cause.
            return DetectionResult{std::nullopt, std::string(DISK_SERVICE_SILENT_MESSAGE), /*reported=*/true};
    }
    return DetectionResult{};
}

Detection detect() {
    if (auto folder = simulated_volume()) return detect_simulated(std::move(*folder));
    const std::string os = platform::current().os_name();
    if (os == "Windows") return detect_on_windows();
    if (os == "Darwin") return detect_on_macos();
    if (os == "Linux") return detect_on_linux();
    return DetectionResult{std::nullopt, unsupported_system_message(os)};
}

// The device record from the file at `path`, or why there is none.
std::expected<FirmwareSettings, std::string> read_settings_file(const std::string& path) {
    // A regular file of bounded size only: a FIFO, a device node or a huge
    // file in its place fails at once instead of hanging or filling memory.
    const auto bytes = file_io::read_regular_file(path, file_io::SETTINGS_FILE_LIMIT);
    if (!bytes) return std::unexpected(bytes.error());
    return FirmwareSettings::from_json_text(*bytes);
}

}  // namespace

std::expected<FirmwareSettings, std::string> read_device_record(const std::string& path) {
    return read_settings_file(path);
}

std::string unsupported_system_message(std::string_view os_name) {
    return fmt::format(fmt::runtime(UNSUPPORTED_SYSTEM_MESSAGE_FORMAT), os_name);
}

DetectionResult get_drive_caption() {
    Detection detection;
    try {
        detection = detect();
    } catch (const std::exception& e) {
        detection = std::unexpected(fmt::format("Device detection failed: {}", e.what()));
    }
    if (!detection) {
        LOG_ERROR(config_log(), "{}", detection.error());
        return {};
    }
    if (!detection->error.empty() && !detection->reported) LOG_ERROR(config_log(), "{}", detection->error);
    return std::move(*detection);
}

std::vector<USBDeviceTree> get_all_usb_devices_data() {
    try {
        auto listing = read_usb_listing();
        if (listing) return std::move(*listing);
        LOG_ERROR(config_log(), "Cannot read the USB device listing: {}", listing.error());
    } catch (const std::exception& e) {
        LOG_ERROR(config_log(), "Cannot read the USB device listing: {}", e.what());
    }
    return {};
}

std::vector<USBDevice> get_end_usb_devices_data() {
    return _filter_end_devices(_extract_leaf_devices(get_all_usb_devices_data()));
}

namespace {

// Matched at the start of the name only. "." is any character but a line
// feed, and \d any decimal digit, as Unicode counts them.
bool name_starts_with(const USBDevice& device, const QRegularExpression& pattern) {
    const QString name = QString::fromStdString(device._name.value_or(std::string()));
    return pattern.match(name, 0, QRegularExpression::NormalMatch, QRegularExpression::AnchorAtOffsetMatchOption)
        .hasMatch();
}

}  // namespace

std::vector<USBDevice> _extract_leaf_devices(const std::vector<USBDeviceTree>& trees) {
    return usb_listing_leaves(trees);
}

std::vector<USBDevice> _filter_end_devices(const std::vector<USBDevice>& devices) {
    std::vector<USBDevice> end_devices;
    for (const auto& device : devices) {
        if (!_is_hub(device) && !_is_bus(device)) end_devices.push_back(device);
    }
    return end_devices;
}

bool _is_hub(const USBDevice& device) {
    static const QRegularExpression hub(QStringLiteral("(*LF)USB\\d.\\d Hub"),
                                        QRegularExpression::UseUnicodePropertiesOption);
    return name_starts_with(device, hub);
}

bool _is_bus(const USBDevice& device) {
    static const QRegularExpression bus(QStringLiteral("(*LF)USB\\d\\dBus"),
                                        QRegularExpression::UseUnicodePropertiesOption);
    return name_starts_with(device, bus);
}

PathResult get_config_file_path() {
    DetectionResult detection = get_drive_caption();
    if (detection.location && !detection.location->empty()) {
        return {platform::file_on_volume(*detection.location, DEVICE_SETTINGS_FILE_NAME), std::move(detection.error)};
    }
    std::string message = detection.error.empty() ? std::string(NOT_DETECTED_MESSAGE) : std::move(detection.error);
    if (!detection.reported) LOG_ERROR(config_log(), "{}", message);
    return {{}, std::move(message), detection.reported};
}

std::vector<std::string> other_remotes() {
    if (simulated_volume() || platform::current().os_name() != "Linux") return {};
    return platform::current().remote_volume_from_disk_service().others;
}

ReadResult read_config_json(const std::string& path) {
    std::string file = path;
    std::string message;
    bool reported = false;
    if (file.empty()) {
        PathResult resolved = get_config_file_path();
        file = std::move(resolved.path);
        message = std::move(resolved.error);
        reported = resolved.reported;
    }
    if (!file.empty()) {
        if (auto record = read_settings_file(file)) return {std::move(*record), {}};
        LOG_ERROR(config_log(), "{}", READ_FAILURE_MESSAGE);
        return {std::nullopt, std::string(READ_FAILURE_MESSAGE)};
    }
    if (!reported) LOG_ERROR(config_log(), "{}", message);
    return {std::nullopt, std::move(message)};
}

}  // namespace lumen
