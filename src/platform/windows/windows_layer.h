// What Windows itself provides to the program: the logical disks through WMI,
// a process without a console window, and the application identity.
//
// Plain C++ without Qt, compiled only for Windows: the program links it on
// Windows, and a small probe built with MinGW runs it under Wine in the tests.
#pragma once

#include <expected>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace lumen::platform::windows {

// Every logical disk of Win32_LogicalDisk with its VolumeName and Caption, in
// the order WMI returns them. Each call makes a new WMI connection. COM and
// the automation library are loaded at the first call and stay loaded; COM is
// initialised for this thread unless it already is (a single-threaded
// apartment that Qt made is accepted as it is and never uninitialised here).
std::expected<std::vector<LogicalDisk>, std::string> query_logical_disks();

// Runs a program (found as CreateProcess finds it: the program's folder, the
// system folders, then PATH) with these arguments, without a console window,
// and waits for it. Gives its exit status, or why it could not be run.
std::expected<int, std::string> run_without_console(const std::string& program,
                                                    const std::vector<std::string>& arguments);

// The full path of a program in the system folder (GetSystemDirectoryW):
// "attrib" gives C:\Windows\System32\attrib.exe; ".exe" is added to a name
// without an extension.
std::expected<std::string, std::string> system_program_path(const std::string& name);

// Runs a program of the system folder by its full path, as run_without_console
// does, so that no copy in the program's folder, the current folder or on
// PATH is taken in its place.
std::expected<int, std::string> run_system_program_without_console(const std::string& name,
                                                                   const std::vector<std::string>& arguments);

// The process's explicit application user model identity.
std::expected<void, std::string> set_app_user_model_id(const std::string& identity);
std::expected<std::string, std::string> app_user_model_id();

// UTF-8 and the system's UTF-16.
std::wstring to_wide(const std::string& text);
std::string to_utf8(const std::wstring& text);

}  // namespace lumen::platform::windows
