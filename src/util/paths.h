// Where the program keeps its own files, and the making of those folders.
//
// Linux and the other Unix systems follow the XDG base folders, each holding
// one folder named for the program (FOLDER_NAME):
//   config  $XDG_CONFIG_HOME (~/.config)       config.json, which the program only reads
//   data    $XDG_DATA_HOME (~/.local/share)    backups/, layouts/, the write lock
//   state   $XDG_STATE_HOME (~/.local/state)   window-state.json, logs/
// A value that is not an absolute path counts as unset, as the XDG rules say.
// macOS keeps config, data and state in ~/Library/Application Support/FOLDER_NAME
// and the logs in ~/Library/Logs/FOLDER_NAME. Windows keeps all of them in
// %USERPROFILE%\AppData\Roaming\Quor\Lumenstave Configuration.
//
// Earlier versions kept everything in ~/Desktop/test on Linux and macOS. Where
// that folder holds files of ours (config.json, window-state.json, logs/,
// backups/ or layouts/), it stays the one folder for all of them, so that
// nobody's settings, layouts or backups vanish with an update.
#pragma once

#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace lumen::paths {

// The name of the program's folder in each base folder (Linux, macOS).
inline constexpr const char* FOLDER_NAME = "lumenstave-configuration";

// The running user's home folder: on Windows the profile folder (USERPROFILE,
// else HOMEDRIVE and HOMEPATH), elsewhere HOME; the root folder when none is set.
std::filesystem::path home_dir();

struct Folders {
    std::filesystem::path config;
    std::filesystem::path data;
    std::filesystem::path state;
    std::filesystem::path logs;
    bool legacy = false;  // the one folder of earlier versions, kept in use
    bool operator==(const Folders&) const = default;
};

// An environment variable's value; nullopt when unset.
using Environment = std::function<std::optional<std::string>(const char* name)>;

// The folders under a home folder, with the XDG variables read from `environment`
// (Linux and the other Unix systems) and the earlier folder looked at on disk.
Folders folders_under(const std::filesystem::path& home, const Environment& environment);

// The earlier versions' folder under a home folder (HOME/Desktop/test), and
// whether it holds files of ours.
std::filesystem::path legacy_dir_under(const std::filesystem::path& home);
bool holds_own_files(const std::filesystem::path& folder);

// The folders for the running user: folders_under(home_dir(), the process's environment).
Folders folders();

std::filesystem::path config_dir();
std::filesystem::path data_dir();
std::filesystem::path state_dir();
std::filesystem::path log_dir();
std::filesystem::path app_settings_file();  // config_dir()/config.json
std::filesystem::path backup_dir();         // data_dir()/backups
std::filesystem::path layout_dir();         // data_dir()/layouts
// The window's size, place and theme between runs: state the program keeps
// for itself, not a setting the person writes, so it lives with the logs.
std::filesystem::path window_state_file();  // state_dir()/window-state.json

// Creates the state folder, then the logs folder, each with access for its
// owner only; missing parents are made the same way. A folder that exists
// already is left as it is. Gives the failure's description.
std::expected<void, std::string> ensure_data_folders();

// Creates the backups folder (and the data folder) like the others.
std::expected<void, std::string> ensure_backup_folder();

// Creates the layouts folder (and the data folder) like the others.
std::expected<void, std::string> ensure_layout_folder();

// Creates the data folder like the others.
std::expected<void, std::string> ensure_data_folder();

// Creates the state folder like the others.
std::expected<void, std::string> ensure_state_folder();

}  // namespace lumen::paths
