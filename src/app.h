// Start-up: the data folder, the application settings, logging, the bridge for
// Qt's messages, and the window.
#pragma once

#include <map>

#include <QtGlobal>
#include <QMessageLogContext>
#include <QString>
#include <spdlog/common.h>

class QObject;
class QQmlEngine;

namespace lumen {
class EditSession;
class MainController;
class ProfilesInterface;
class SettingsInterface;
}  // namespace lumen

namespace lumen::app {

// The objects that the window works with.
struct WindowObjects {
    SettingsInterface* settings;
    MainController* controller;
    ProfilesInterface* profiles;
    EditSession* session;
};

// Makes the settings interface, then the controller, the profiles and the
// edit session, all owned by `owner`; registers the controller, then the
// settings interface, then the profiles in the engine's root context as
// `main`, `settings` and `profiles`; and gives the engine the module
// "Lumenstave" with the singletons EditSession (this session), Keystrokes,
// Words and WindowState, and the type KeyChord.
// Call it before the engine loads a document.
WindowObjects make_window_objects(QQmlEngine& engine, QObject* owner);

// Qt's message types to log levels; a type not in the table counts as CRITICAL.
extern const std::map<QtMsgType, spdlog::level::level_enum> _msg_severity_map;

// What a message of Qt's that names no file gives in place of the file.
inline constexpr const char* NO_FILE_NAME = "(no file: from Qt itself)";

// Qt's message handler: logs "QML error in '<file>' - <message>" on the "QML"
// channel, which writes WARNING and above as bare text to standard error.
// A message without a file name gives NO_FILE_NAME in its place.
void qt_message_handler(QtMsgType mode, const QMessageLogContext& context, const QString& message);

// Runs the start-up sequence and the event loop; gives the exit status.
int main(int& argc, char** argv);

}  // namespace lumen::app
