#include <array>
#include "firmware_update.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <thread>

#include <sys/stat.h>

#include <QCoreApplication>
#include <QTimer>
#include <QUrl>
#include <fmt/format.h>

#include "platform/platform.h"
#include "util/config.h"
#include "util/file_io.h"
#include "util/logging.h"

namespace lumen {

namespace {

// The update's lines go to the controller's channel: to the person reading
// the log it is one of `main`'s jobs.
std::shared_ptr<spdlog::logger> log() {
    static const auto channel = logging::channel("main_controller");
    return channel;
}

QString qt(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

}  // namespace

FirmwareUpdater::FirmwareUpdater(QObject* parent) : QObject(parent) {}

template <typename Value>
void FirmwareUpdater::set_state(Value& field, const Value& value, void (FirmwareUpdater::*signal)()) {
    if (field == value) return;
    field = value;
    emit(this->*signal)();
}

void FirmwareUpdater::set_boot_wait(std::chrono::milliseconds limit, std::chrono::milliseconds interval) {
    boot_wait_limit_ = limit;
    boot_look_interval_ = interval;
}

void FirmwareUpdater::set_version_source(std::string url, web::FetchOptions options) {
    version_url_ = std::move(url);
    fetch_options_ = std::move(options);
}

void FirmwareUpdater::begin(const QString& what) {
    operation_ = what;
    cancel_requested_ = false;
    set_state(cancelled_, false, &FirmwareUpdater::cancelled_changed);
}

void FirmwareUpdater::end() {
    set_state(step_, QString(), &FirmwareUpdater::step_changed);
    operation_.clear();
    cancel_requested_ = false;
}

namespace {

// The failure of a firmware update step goes to standard error and to the
// log; the window is not told.
void report_update_failure(const std::string& description, bool logged = true) {
    if (logged) LOG_ERROR(log(), "Firmware update failed: {}", description);
    std::fprintf(stderr, "%s\n", description.c_str());
    std::fflush(stderr);
}

// Files of the remote's own that a firmware file must never replace (the
// volume is FAT, so names match whatever their case).
bool is_protocol_file(const std::string& name) {
    const QString n = qt(name);
    for (const char* own : {"config.json", "REBOOT.TXT", "BOOT.TXT"})
        if (n.compare(QLatin1String(own), Qt::CaseInsensitive) == 0) return true;
    return false;
}

// Why the remote's FAT volume cannot hold a file of this name, or empty text.
std::string fat_name_problem(const std::string& name) {
    const QString n = qt(name);
    if (n.isEmpty()) return "it has no name";
    // Long file names on FAT hold at most 255 UTF-16 units.
    if (n.size() > 255) return fmt::format("its name is {} characters long; the remote's volume holds 255", n.size());
    for (const QChar c : n) {
        if (c.unicode() < 0x20) return "its name holds a control character";
        if (QStringLiteral(":?*\"<>|\\").contains(c))
            return fmt::format("its name holds '{}', which the remote's volume does not allow in names",
                               QString(c).toStdString());
    }
    if (n.endsWith(u'.') || n.endsWith(u' '))
        return "its name ends in a dot or a space, which the remote's volume drops";
    return {};
}

// Whether `source` lies on the volume at `root`: in update mode that volume
// goes away, and the file with it.
bool on_volume(const std::string& source, const std::string& root) {
    namespace fs = std::filesystem;
    std::error_code ec;
    const fs::path from = fs::weakly_canonical(fs::path(std::u8string(source.begin(), source.end())), ec);
    if (ec) return false;
    const fs::path top = fs::weakly_canonical(fs::path(std::u8string(root.begin(), root.end())), ec);
    if (ec) return false;
    const auto [end, rest] = std::mismatch(top.begin(), top.end(), from.begin(), from.end());
    if (end == top.end()) return true;
#ifndef _WIN32
    // Where the root is a mount point of its own, any path to the same file
    // system is on the remote (a link from elsewhere included).
    struct stat root_info {
    }, parent_info{}, source_info{};
    if (::stat(top.c_str(), &root_info) == 0 && ::stat(top.parent_path().c_str(), &parent_info) == 0 &&
        root_info.st_dev != parent_info.st_dev && ::stat(from.c_str(), &source_info) == 0)
        return source_info.st_dev == root_info.st_dev;
#endif
    return false;
}

std::expected<file_io::CopyPlan, std::string> check_firmware_source(const std::string& source, const std::string& name,
                                                                    const std::string& root,
                                                                    const std::string& destination) {
    if (is_protocol_file(name))
        return std::unexpected(
            fmt::format("'{}' cannot be a firmware file: it would replace the remote's own {}", source, name));
    if (const std::string problem = fat_name_problem(name); !problem.empty())
        return std::unexpected(fmt::format("'{}' cannot be copied to the remote: {}", source, problem));
    if (on_volume(source, root))
        return std::unexpected(fmt::format(
            "'{}' lies on the remote's own volume, which goes away when the remote restarts to take it; copy it to "
            "the computer first",
            source));
    return file_io::plan_copy(source, destination);
}

}  // namespace

QString FirmwareUpdater::check_for_firmware_update() {
    set_state(step_, QStringLiteral("checking"), &FirmwareUpdater::step_changed);
    const web::FetchResult result = web::fetch_version(version_url_, fetch_options_, [this] {
        return wait_for(std::chrono::milliseconds(web::WAIT_SLICE_MS)) && !cancel_requested_;
    });
    if (cancel_requested_) {
        LOG_INFO(log(), "The version check was cancelled");
        set_state(cancelled_, true, &FirmwareUpdater::cancelled_changed);
    }
    // The window says in plain words which kind it was; the log keeps the cause.
    static constexpr std::array<std::pair<web::FetchFailure, const char*>, 6> kinds{{
        {web::FetchFailure::none, ""},
        {web::FetchFailure::no_network, "no_network"},
        {web::FetchFailure::no_answer, "no_answer"},
        {web::FetchFailure::no_version, "no_version"},
        {web::FetchFailure::cancelled, "cancelled"},
        {web::FetchFailure::unavailable, "unavailable"},
    }};
    const char* kind = "";
    for (const auto& [failure, name] : kinds)
        if (failure == result.failure) kind = name;
    if (result.failure != web::FetchFailure::none && result.failure != web::FetchFailure::cancelled)
        LOG_WARNING(log(), "The version check failed ({}): {}", kind, result.detail);
    set_state(check_failure_, QString::fromLatin1(kind), &FirmwareUpdater::check_failure_changed);
    return qt(result.version);
}

void FirmwareUpdater::cancel() {
    if (operation_.isEmpty() || cancel_requested_) return;
    cancel_requested_ = true;
    if (wait_loop_ != nullptr) wait_loop_->quit();
}

bool FirmwareUpdater::wait_for(std::chrono::milliseconds duration) {
    if (quitting_) return false;
    if (cancel_requested_) return true;
    if (QCoreApplication::instance() == nullptr) {
        std::this_thread::sleep_for(duration);
        return true;
    }
    QEventLoop loop;
    bool woken = false;
    QTimer::singleShot(duration, &loop, [&] {
        woken = true;
        loop.quit();
    });
    wait_loop_ = &loop;
    loop.exec();
    wait_loop_ = nullptr;
    // Neither the timer nor a cancel ended the loop: the application quits
    // (and every further nested loop would return at once).
    if (!woken && !cancel_requested_) {
        LOG_INFO(log(), "The application is quitting: {} stops waiting", operation_.toStdString());
        quitting_ = true;
        cancel_requested_ = true;
    }
    return !quitting_;
}

std::optional<std::string> FirmwareUpdater::update_firmware(const QString& firmware_path,
                                                            const QString& running_version) {
    set_state(remote_restarted_, false, &FirmwareUpdater::remote_restarted_changed);
    set_state(elapsed_, 0.0, &FirmwareUpdater::elapsed_changed);
    set_state(copied_, 0.0, &FirmwareUpdater::copied_changed);
    set_state(size_, 0.0, &FirmwareUpdater::size_changed);
    set_state(updated_, false, &FirmwareUpdater::updated_changed);
    set_state(leftover_, QString(), &FirmwareUpdater::leftover_changed);

    // The dialog's URL without its scheme. On macOS the text after "file://";
    // on Windows after "file:///" (C:/fw/fw.bin). Elsewhere the path keeps its
    // leading slash, as on macOS, since the text after "file:///" would be a
    // path relative to the working folder. Percent escapes (a space as %20)
    // are decoded, so the file is found under its real name.
    const bool windows = platform::current().os_name() == "Windows";
    const QString prefix = windows ? QStringLiteral("file:///") : QStringLiteral("file://");
    if (!firmware_path.startsWith(prefix)) {
        report_update_failure(
            fmt::format("Not a local file URL starting with {}: {}", prefix.toStdString(), firmware_path.toStdString()),
            /*logged=*/false);
        return std::nullopt;
    }
    const std::string path = QUrl::fromPercentEncoding(firmware_path.mid(prefix.size()).toUtf8()).toStdString();
    LOG_INFO(log(), "Updating firmware {}", path);

    const DetectionResult detection = get_drive_caption();
    if (!detection.error.empty() || !detection.location) {
        LOG_ERROR(log(), "LUMENSTAVE is not connected.");
        return std::nullopt;
    }
    std::string root = *detection.location;
    const std::u8string file_name =
        std::filesystem::path(std::u8string(path.begin(), path.end())).filename().u8string();
    const std::string name(file_name.begin(), file_name.end());
    std::string destination = root + "/" + name;

    // Everything that can be known before the remote restarts is checked
    // first: once REBOOT.TXT is written, the remote waits in its update mode.
    const auto plan = check_firmware_source(path, name, root, destination);
    if (!plan) {
        report_update_failure(plan.error());
        return std::nullopt;
    }

    set_state(size_, static_cast<double>(plan->size), &FirmwareUpdater::size_changed);

    set_state(step_, QStringLiteral("restarting"), &FirmwareUpdater::step_changed);
    if (auto made = file_io::write_in_place(root + "/REBOOT.TXT", {}); !made) {
        report_update_failure(made.error());
        return std::nullopt;
    }
    set_state(remote_restarted_, true, &FirmwareUpdater::remote_restarted_changed);
    LOG_INFO(log(), "Rebooting...");

    // The wait lets the window draw and its pop-up take a Cancel.
    set_state(step_, QStringLiteral("waiting"), &FirmwareUpdater::step_changed);
    set_state(wait_limit_, std::chrono::duration<double>(boot_wait_limit_).count(),
              &FirmwareUpdater::wait_limit_changed);
    // On Linux the disk service mounts the remote again when it comes back in
    // its update mode, possibly at another folder; detection there answers
    // from memory, so each look asks it where the remote is now.
    const bool follow_remote = platform::current().os_name() == "Linux";
    std::string boot_file = root + "/BOOT.TXT";
    const auto start = std::chrono::steady_clock::now();
    bool rebooted = false;
    while (!cancel_requested_) {
        const auto elapsed = std::chrono::steady_clock::now() - start;
        if (elapsed >= boot_wait_limit_) break;
        set_state(elapsed_, std::chrono::duration<double>(elapsed).count(), &FirmwareUpdater::elapsed_changed);
        if (follow_remote) {
            if (const DetectionResult now = get_drive_caption(); now.location && *now.location != root) {
                LOG_INFO(log(), "The remote is now at {}", *now.location);
                root = *now.location;
                boot_file = root + "/BOOT.TXT";
                destination = root + "/" + name;
            }
        }
        if (file_io::exists(boot_file)) {
            rebooted = true;
            break;
        }
        wait_for(std::chrono::duration_cast<std::chrono::milliseconds>(boot_look_interval_));
    }
    LOG_INFO(log(), "Reboot Succeed? {}", rebooted ? "True" : "False");
    if (!rebooted && cancel_requested_) {
        set_state(cancelled_, true, &FirmwareUpdater::cancelled_changed);
        take_back_restart(root);
        return std::nullopt;
    }
    if (!rebooted) {
        LOG_ERROR(log(), "Reboot Failed: BOOT.TXT not found.");
        return std::nullopt;
    }

    LOG_INFO(log(), "Writing firmware...");
    set_state(step_, QStringLiteral("copying"), &FirmwareUpdater::step_changed);
    const auto progress = [this](file_io::CopyStage stage, std::uint64_t copied, std::uint64_t total) {
        if (stage == file_io::CopyStage::syncing)
            set_state(step_, QStringLiteral("syncing"), &FirmwareUpdater::step_changed);
        set_state(copied_, static_cast<double>(copied), &FirmwareUpdater::copied_changed);
        set_state(size_, static_cast<double>(total), &FirmwareUpdater::size_changed);
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        return !cancel_requested_;
    };
    if (auto copied = file_io::copy_synced(path, destination, progress); !copied) {
        if (cancel_requested_) set_state(cancelled_, true, &FirmwareUpdater::cancelled_changed);
        // What is on the remote now, not what the copy meant to leave.
        if (file_io::exists(destination)) set_state(leftover_, qt(name), &FirmwareUpdater::leftover_changed);
        report_update_failure(copied.error());
        return std::nullopt;
    }
    set_state(updated_, true, &FirmwareUpdater::updated_changed);
    // The remote now restarts with the new firmware. The version it runs is
    // known once its settings file is read again (the next tick after it
    // left its update mode); until then the window keeps the one it had.
    LOG_INFO(log(), "Firmware copied. The remote ran version {} and restarts with the new firmware now.",
             running_version.toStdString());
    return root;
}

void FirmwareUpdater::take_back_restart(const std::string& root) {
    // A remote that has not taken REBOOT.TXT yet still can: the request is
    // removed where the volume is still there.
    const std::string request = root + "/REBOOT.TXT";
    std::error_code ec;
    const bool volume_there =
        std::filesystem::is_directory(std::filesystem::path(std::u8string(root.begin(), root.end())), ec);
    if (volume_there && file_io::exists(request)) {
        if (auto removed = file_io::remove_regular_file(request); !removed) {
            set_state(leftover_, QStringLiteral("REBOOT.TXT"), &FirmwareUpdater::leftover_changed);
            LOG_WARNING(log(),
                        "Firmware update cancelled while waiting for BOOT.TXT, and REBOOT.TXT could not be removed "
                        "({}): the remote may still restart into its update mode; unplug it and plug it in again "
                        "to leave that mode.",
                        removed.error());
            return;
        }
        set_state(remote_restarted_, false, &FirmwareUpdater::remote_restarted_changed);
        LOG_WARNING(log(),
                    "Firmware update cancelled while waiting for BOOT.TXT; REBOOT.TXT was removed before the remote "
                    "took it, so it stays in its normal mode.");
        return;
    }
    LOG_WARNING(log(),
                "Firmware update cancelled while waiting for BOOT.TXT: the remote had already taken REBOOT.TXT{} and "
                "may still restart into its update mode; unplug it and plug it in again to leave that mode.",
                volume_there ? "" : " (its volume is gone)");
}

}  // namespace lumen
