// Shared helpers for the tests: captured log lines and the real executable run
// in a home folder of its own.
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <QByteArray>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <spdlog/sinks/base_sink.h>

namespace lumen::test {

struct LogLine {
    spdlog::level::level_enum level;
    std::string channel;
    std::string module;
    std::string function;
    std::string message;
};

// Records every line logged on the program's channels while it lives.
class LogCapture {
public:
    explicit LogCapture(spdlog::level::level_enum level = spdlog::level::debug);
    ~LogCapture();
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    std::vector<LogLine> lines() const;
    // Messages only, as "LEVEL message" ("ERROR Could not read settings from device").
    std::vector<std::string> messages() const;
    int count(spdlog::level::level_enum level, const std::string& message) const;
    void clear();

private:
    class Sink;
    std::shared_ptr<Sink> sink_;
};

struct RunResult {
    int exit_code = -1;
    bool crashed = false;
    QByteArray standard_output;
    QByteArray standard_error;
};

// Runs a program with extra environment settings; kills it after timeout_ms.
RunResult run_program(const QString& program, const QStringList& arguments, const QProcessEnvironment& environment,
                      int timeout_ms = 60000);

// An environment whose HOME is `home` (and no XDG base folders of its own, so
// that the program's folders lie under it) and whose window system is offscreen.
QProcessEnvironment app_environment(const QString& home);

QByteArray read_file(const QString& path);
void write_file(const QString& path, const QByteArray& content);

}  // namespace lumen::test

// Readable QStrings in GoogleTest's failure messages.
#include <ostream>
inline void PrintTo(const QString& text, std::ostream* os) { *os << '"' << text.toStdString() << '"'; }
