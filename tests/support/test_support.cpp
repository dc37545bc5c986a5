/*
 * Collects log lines in memory through a spdlog sink and runs programs as child processes in a
 * controlled environment. The logging outputs and LogCapture share one Sink: logging appends to
 * it, while lines() takes a copy that messages() and count() then work on. A test usually passes
 * the result of app_environment() to run_program() and checks the files left behind with
 * read_file().
 */
#include "test_support.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <stdexcept>

#include "util/logging.h"

namespace lumen::test {

class LogCapture::Sink final : public spdlog::sinks::base_sink<std::mutex> {
public:
    // Takes the base class's mutex_, which spdlog also holds around sink_it_(), so a snapshot
    // never sees a half-added line. sink_it_() itself must not lock it again.
    std::vector<LogLine> snapshot() {
        std::lock_guard lock(mutex_);
        return lines;
    }
    void reset() {
        std::lock_guard lock(mutex_);
        lines.clear();
    }

private:
    std::vector<LogLine> lines;

protected:
    void sink_it_(const spdlog::details::log_msg& msg) override {
        // The module is the bare file name up to its first dot: "/src/util/config.cpp" gives
        // "config". A message without a source location gives an empty module.
        std::string file = msg.source.filename ? msg.source.filename : "";
        auto slash = file.find_last_of("/\\");
        if (slash != std::string::npos) file = file.substr(slash + 1);
        auto dot = file.find('.');
        if (dot != std::string::npos) file = file.substr(0, dot);
        // The logger name and payload are views that need not end in a null and may not outlive
        // the call, hence the copies by size.
        lines.push_back({msg.level, std::string(msg.logger_name.data(), msg.logger_name.size()), file,
                         msg.source.funcname ? msg.source.funcname : "",
                         std::string(msg.payload.data(), msg.payload.size())});
    }
    void flush_() override {}
};

LogCapture::LogCapture(spdlog::level::level_enum level) : sink_(std::make_shared<Sink>()) {
    logging::attach_outputs({sink_}, level);
}

LogCapture::~LogCapture() { logging::detach_outputs(); }

std::vector<LogLine> LogCapture::lines() const { return sink_->snapshot(); }

std::vector<std::string> LogCapture::messages() const {
    std::vector<std::string> out;
    for (const auto& l : lines()) out.push_back(std::string(logging::level_name(l.level)) + " " + l.message);
    return out;
}

// Matches the exact level and the whole message, without the level prefix that messages() adds.
int LogCapture::count(spdlog::level::level_enum level, const std::string& message) const {
    int n = 0;
    for (const auto& l : lines()) n += (l.level == level && l.message == message) ? 1 : 0;
    return n;
}

void LogCapture::clear() { sink_->reset(); }

RunResult run_program(const QString& program, const QStringList& arguments, const QProcessEnvironment& environment,
                      int timeout_ms) {
    QProcess process;
    process.setProcessEnvironment(environment);
    process.start(program, arguments);
    RunResult result;
    // A program that cannot start leaves exit_code at -1 and both outputs empty.
    if (!process.waitForStarted(10000)) {
        result.crashed = true;
        return result;
    }
    if (!process.waitForFinished(timeout_ms)) {
        // kill() does not wait, so the second wait lets the process end before its output is read.
        process.kill();
        process.waitForFinished(5000);
        result.crashed = true;
    }
    // Keeps the mark set by a timeout; exit_code means something only when crashed is false.
    result.crashed = result.crashed || process.exitStatus() != QProcess::NormalExit;
    result.exit_code = process.exitCode();
    result.standard_output = process.readAllStandardOutput();
    result.standard_error = process.readAllStandardError();
    return result;
}

QProcessEnvironment app_environment(const QString& home) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), home);
    for (const char* name : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_STATE_HOME"})
        env.remove(QString::fromLatin1(name));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    // A value inherited from the tester's shell must not reach the program; tests that want one
    // insert it afterwards.
    env.remove(QStringLiteral("LUMENSTAVE_SIMULATED_VOLUME"));
    // Never the machine's own disk service: on Linux the program finds no bus.
    env.insert(QStringLiteral("DBUS_SYSTEM_BUS_ADDRESS"), QStringLiteral("unix:path=/nonexistent/system_bus_socket"));
    return env;
}

QByteArray read_file(const QString& path) {
    QFile f(path);
    // A file that cannot be opened reads the same as an empty one.
    if (!f.open(QIODevice::ReadOnly)) return {};
    return f.readAll();
}

void write_file(const QString& path, const QByteArray& content) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(content) != content.size()) {
        throw std::runtime_error("cannot write test fixture " + path.toStdString());
    }
}

}  // namespace lumen::test
