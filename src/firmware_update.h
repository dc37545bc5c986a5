// The firmware update's steps and waits: the version request, the restart of
// the remote into its update mode, the wait for BOOT.TXT and the copy of the
// firmware file. The main controller offers them to the window as `main`'s
// slots and properties; this unit holds what they do and how far they got.
#pragma once

#include <chrono>
#include <optional>
#include <string>

#include <QEventLoop>
#include <QObject>
#include <QString>

#include "util/web.h"

namespace lumen {

class FirmwareUpdater : public QObject {
    Q_OBJECT

public:
    // How long the update waits for BOOT.TXT, and how often it looks.
    static constexpr std::chrono::milliseconds BOOT_WAIT_LIMIT = std::chrono::seconds(5000);
    static constexpr std::chrono::milliseconds BOOT_LOOK_INTERVAL = std::chrono::milliseconds(500);

    explicit FirmwareUpdater(QObject* parent = nullptr);

    // What the running operation does now: "checking" (the version request),
    // "restarting" (writing REBOOT.TXT), "waiting" (for BOOT.TXT), "copying",
    // "syncing", or empty text when none runs.
    QString step() const { return step_; }
    // Seconds spent waiting for BOOT.TXT, and the most it waits.
    double elapsed() const { return elapsed_; }
    double wait_limit() const { return wait_limit_; }
    // Bytes of the firmware file copied so far, and its size.
    double copied() const { return copied_; }
    double size() const { return size_; }
    // The remote was asked to restart (REBOOT.TXT), and the request was not
    // taken back before the remote took it.
    bool remote_restarted() const { return remote_restarted_; }
    bool cancelled() const { return cancelled_; }
    // The last update put the whole firmware file on the remote.
    bool updated() const { return updated_; }
    // A file the last update left on the remote and could not remove.
    QString leftover() const { return leftover_; }
    // What the last version check failed of: "no_network", "no_answer",
    // "no_version", "cancelled" or "unavailable"; empty after one that worked.
    QString check_failure() const { return check_failure_; }

    // An operation called `what` begins, or has ended; between the two a
    // cancel() ends its wait.
    void begin(const QString& what);
    void end();
    void cancel();

    // The newest firmware version from the version page, or empty text (a
    // failure, or a cancel). The window keeps drawing meanwhile.
    QString check_for_firmware_update();
    // Runs the update from the file URL `firmware_path` (as a file dialog
    // gives it). Gives where the remote that took the new firmware is, or
    // nothing when the update ended before that; every failure is logged
    // and written to standard error. `running_version` is the version the
    // remote reported before, for the log.
    std::optional<std::string> update_firmware(const QString& firmware_path, const QString& running_version);

    // Tests shorten the wait and point the version check at a server of their own.
    void set_boot_wait(std::chrono::milliseconds limit, std::chrono::milliseconds interval);
    void set_version_source(std::string url, web::FetchOptions options);

signals:
    void step_changed();
    void elapsed_changed();
    void wait_limit_changed();
    void copied_changed();
    void size_changed();
    void remote_restarted_changed();
    void cancelled_changed();
    void updated_changed();
    void leftover_changed();
    void check_failure_changed();

private:
    // Lets Qt run its events for `duration`, or until a cancel. False once
    // the application quits: a nested event loop then returns at once, so
    // every wait must end instead of looping on.
    bool wait_for(std::chrono::milliseconds duration);
    // After a cancelled wait for BOOT.TXT: takes the restart request back if
    // the remote has not taken it yet, and says which it was.
    void take_back_restart(const std::string& root);
    template <typename Value>
    void set_state(Value& field, const Value& value, void (FirmwareUpdater::*signal)());

    std::chrono::milliseconds boot_wait_limit_ = BOOT_WAIT_LIMIT;
    std::chrono::milliseconds boot_look_interval_ = BOOT_LOOK_INTERVAL;
    std::string version_url_{web::FIRMWARE_VERSION_URL};
    web::FetchOptions fetch_options_;

    QString operation_;  // the operation that runs now, for the log
    bool cancel_requested_ = false;
    bool quitting_ = false;
    QEventLoop* wait_loop_ = nullptr;
    QString step_;
    double elapsed_ = 0;
    double wait_limit_ = 0;
    double copied_ = 0;
    double size_ = 0;
    bool remote_restarted_ = false;
    bool cancelled_ = false;
    bool updated_ = false;
    QString leftover_;
    QString check_failure_;
};

}  // namespace lumen
