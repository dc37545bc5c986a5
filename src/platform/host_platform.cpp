#include "platform/host_platform.h"

#include <QProcess>
#include <QString>
#include <QStringList>

#ifndef _WIN32
#include <sys/utsname.h>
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
    return std::unexpected(std::string("logical disks are listed on Windows only"));
}

namespace {

QStringList to_qt(const std::vector<std::string>& arguments) {
    QStringList list;
    for (const auto& a : arguments) list << QString::fromStdString(a);
    return list;
}

}  // namespace

std::expected<ProcessOutput, std::string> HostPlatform::run_and_capture(const std::string& program,
                                                                        const std::vector<std::string>& arguments) {
    QProcess process;
    process.setStandardErrorFile(QProcess::nullDevice());
    process.start(QString::fromStdString(program), to_qt(arguments), QIODevice::ReadOnly);
    if (!process.waitForStarted(-1)) return std::unexpected(process.errorString().toStdString());
    process.waitForFinished(-1);
    if (process.exitStatus() != QProcess::NormalExit) return std::unexpected(process.errorString().toStdString());
    return ProcessOutput{process.exitCode(), process.readAllStandardOutput().toStdString()};
}

std::expected<int, std::string> HostPlatform::run_hidden(const std::string& program,
                                                         const std::vector<std::string>& arguments) {
    QProcess process;
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    process.start(QString::fromStdString(program), to_qt(arguments));
    if (!process.waitForStarted(-1)) return std::unexpected(process.errorString().toStdString());
    process.waitForFinished(-1);
    return process.exitCode();
}

void HostPlatform::set_app_identity(const std::string&) {}

}  // namespace lumen::platform
