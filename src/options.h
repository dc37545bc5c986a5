// The program's command line: the window by default, or one of the runs
// without a window (--apply, --export, --help, --version). Qt's own options
// are Qt's: the window's application object takes them out first.
#pragma once

#include <expected>

#include <QString>
#include <QStringList>

namespace lumen::options {

// Exit statuses beside 0 (done) and 1 (the program could not start).
inline constexpr int EXIT_USAGE = 2;              // an option or argument the program does not take
inline constexpr int EXIT_NO_REMOTE = 3;          // no remote came within the wait
inline constexpr int EXIT_BAD_FILE = 4;           // the named file cannot be read as settings, or written
inline constexpr int EXIT_REMOTE_UNREADABLE = 5;  // the remote's own settings file cannot be read
inline constexpr int EXIT_SAVE_FAILED = 6;        // the settings did not reach the remote, or read back otherwise

inline constexpr double DEFAULT_WAIT_SECONDS = 30;
inline constexpr double LONGEST_WAIT_SECONDS = 86400;

enum class Mode { Window, Help, Version, Apply, Export };

struct Choice {
    Mode mode = Mode::Window;
    QString file;  // of --apply or --export
    double wait_seconds = DEFAULT_WAIT_SECONDS;
};

// The arguments without the options that Qt's window application object
// takes out for itself (-platform NAME, -display NAME, -reverse and the like,
// with one dash or two), so that the program's own can be checked before Qt
// is asked for a display. The window checks what Qt left once more.
QStringList without_qt_options(const QStringList& arguments);

// The platform that -platform names on the command line (the last one wins,
// as in Qt), or an empty text.
QString platform_option(const QStringList& arguments);

// The run the arguments ask for (the program's name first), or why they make
// none, in a line that names the offending option or argument. Asked for
// help or the version, that is the answer, whatever else stands there.
std::expected<Choice, QString> parse(const QStringList& arguments);

// What --help prints; needs the application object (for the program's name).
QString help_text();
// What --version prints: the version and the build's record.
QString version_text();

}  // namespace lumen::options
