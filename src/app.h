// Start-up: the data folder, the application settings, logging, the bridge for
// Qt's messages, and the window.
#pragma once

#include <map>

#include <QtGlobal>
#include <QMessageLogContext>
#include <QString>
#include <spdlog/common.h>

namespace lumen::app {

// Qt's message types to log levels; a type not in the table counts as CRITICAL.
extern const std::map<QtMsgType, spdlog::level::level_enum> _msg_severity_map;

// Qt's message handler: logs "QML error in '<file>' - <message>" on the "QML"
// channel, which writes WARNING and above as bare text to standard error.
// A message without a file name names the file "unknown".
void qt_message_handler(QtMsgType mode, const QMessageLogContext& context, const QString& message);

// Runs the start-up sequence and the event loop; gives the exit status.
int main(int& argc, char** argv);

}  // namespace lumen::app
