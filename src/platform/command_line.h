// The command line that Windows hands to a new process, built from a program
// and an argument list. Plain C++ without Qt (the Windows layer uses it) and
// compiled everywhere, so the quoting can be tested on any system.
#pragma once

#include <string>
#include <vector>

namespace lumen::platform {

// Quotes one argument so that the C runtime's parser (CommandLineToArgvW)
// gives it back unchanged: arguments without blanks or quotes stay as they
// are; others are put in double quotes, with quotes and the backslashes
// before them escaped.
std::string quote_windows_argument(const std::string& argument);

// The program name first (quoted when it holds a blank; it is never escaped,
// since CreateProcess reads it by other rules), then every argument quoted
// as above, separated by single spaces.
std::string windows_command_line(const std::string& program, const std::vector<std::string>& arguments);

}  // namespace lumen::platform
