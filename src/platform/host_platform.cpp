#include "platform/host_platform.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <fmt/format.h>

#ifdef _WIN32
#include "platform/windows/windows_layer.h"
#else
#include <sys/utsname.h>
#endif
#ifdef __linux__
#include <QPointer>

#include "platform/linux/disk_service.h"
#endif

namespace lumen::platform {

std::string HostPlatform::os_name() const {
#ifdef _WIN32
    return "Windows";
#else
    struct utsname info {};
    if (::uname(&info) != 0) return "unknown";
    return info.sysname;
#endif
}

std::expected<std::vector<LogicalDisk>, std::string> HostPlatform::logical_disks() {
#ifdef _WIN32
    return windows::query_logical_disks();
#else
    return std::unexpected(std::string("logical disks are listed on Windows only"));
#endif
}

namespace {

QStringList to_qt(const std::vector<std::string>& arguments) {
    QStringList list;
    for (const auto& a : arguments) list << QString::fromStdString(a);
    return list;
}

// "5 s", or "250 ms" where the time is no whole number of seconds.
std::string duration_text(std::chrono::milliseconds time) {
    if (time.count() % 1000 == 0) return fmt::format("{} s", time.count() / 1000);
    return fmt::format("{} ms", time.count());
}

}  // namespace

std::expected<ProcessOutput, std::string> HostPlatform::run_and_capture(const std::string& program,
                                                                        const std::vector<std::string>& arguments,
                                                                        const CaptureLimits& limits) {
    QProcess process;
    process.setStandardInputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    process.setReadChannel(QProcess::StandardOutput);
    QElapsedTimer clock;
    clock.start();
    process.start(QString::fromStdString(program), to_qt(arguments), QIODevice::ReadOnly);
    if (!process.waitForStarted(-1)) {
        return std::unexpected(program + " could not be started: " + process.errorString().toStdString());
    }
    const auto stopped = [&process, &program](const std::string& why) {
        process.kill();
        process.waitForFinished(5000);
        return std::unexpected(fmt::format("{} {} and was stopped", program, why));
    };
    // The output is taken as it comes, a pipe's worth at a time, so that a
    // program that floods is stopped a little past the bound, not after it
    // has filled memory. While the program runs (system_profiler can take
    // seconds), Qt's other events go on, so the window keeps drawing. Input
    // waits until the program has ended: nothing the person does starts in
    // the middle of a detection.
    std::string output;
    for (;;) {
        // Read after looking at the state, so that what came with the end is taken too.
        const bool ended = process.state() == QProcess::NotRunning;
        const QByteArray chunk = process.readAllStandardOutput();
        output.append(chunk.constData(), static_cast<std::size_t>(chunk.size()));
        if (output.size() > limits.output_bytes)
            return stopped(fmt::format("printed more than {} bytes", limits.output_bytes));
        if (ended) break;
        if (clock.elapsed() >= limits.time.count())
            return stopped(fmt::format("did not end within {}", duration_text(limits.time)));
        process.waitForReadyRead(10);
        if (QCoreApplication::instance() != nullptr)
            QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    }
    if (process.exitStatus() != QProcess::NormalExit) {
        return std::unexpected(program + " did not end normally: " + process.errorString().toStdString());
    }
    return ProcessOutput{process.exitCode(), std::move(output)};
}

std::expected<int, std::string> HostPlatform::run_hidden(const std::string& program,
                                                         const std::vector<std::string>& arguments) {
#ifdef _WIN32
    // The system's own program (attrib), never one that lies in the
    // program's folder, the current folder or on PATH.
    return windows::run_system_program_without_console(program, arguments);
#else
    QProcess process;
    process.setStandardInputFile(QProcess::nullDevice());
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    process.start(QString::fromStdString(program), to_qt(arguments));
    if (!process.waitForStarted(-1)) {
        return std::unexpected(program + " could not be started: " + process.errorString().toStdString());
    }
    process.waitForFinished(-1);
    if (process.exitStatus() != QProcess::NormalExit) {
        return std::unexpected(program + " did not end normally: " + process.errorString().toStdString());
    }
    return process.exitCode();
#endif
}

void HostPlatform::set_app_identity([[maybe_unused]] const std::string& identity) {
#ifdef _WIN32
    // The taskbar groups the window by this identity; a failure changes nothing else.
    (void)windows::set_app_user_model_id(identity);
#endif
}

#ifdef __linux__
ServiceVolume HostPlatform::remote_volume_from_disk_service() {
    // Made at the first look on Linux, and owned by the application object,
    // so that its bus connection closes before Qt does.
    static QPointer<DiskService> service;
    if (!service) service = new DiskService(QStringLiteral("lumen-disk-service"), QCoreApplication::instance());
    return service->remote_volume();
}
#endif

}  // namespace lumen::platform
