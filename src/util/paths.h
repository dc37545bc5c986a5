// The program's data folder: the application settings file and the logs folder.
#pragma once

#include <expected>
#include <filesystem>
#include <string>

namespace lumen::paths {

// The running user's home folder: on Windows the profile folder (USERPROFILE,
// else HOMEDRIVE and HOMEPATH), elsewhere HOME; the root folder when none is set.
std::filesystem::path home_dir();

// The data folder under a home folder: on Windows
// HOME\AppData\Roaming\Quor\Lumenstave Configuration, elsewhere HOME/Desktop/test.
std::filesystem::path data_dir_under(const std::filesystem::path& home);

// The data folder for the running user: data_dir_under(home_dir()).
std::filesystem::path data_dir();
std::filesystem::path app_settings_file();  // data_dir()/config.json
std::filesystem::path log_dir();            // data_dir()/logs
std::filesystem::path backup_dir();         // data_dir()/backups
std::filesystem::path layout_dir();         // data_dir()/layouts
// The window's size, place and theme between runs; apart from config.json,
// which the program only reads.
std::filesystem::path window_state_file();  // data_dir()/window-state.json

// Creates the data folder, then the logs folder, each with access for its owner
// only; missing parents are made with the system's default permissions. A folder
// that exists already is left as it is. Gives the failure's description.
std::expected<void, std::string> ensure_data_folders();

// Creates the backups folder (and the data folder) like the others.
std::expected<void, std::string> ensure_backup_folder();

// Creates the layouts folder (and the data folder) like the others.
std::expected<void, std::string> ensure_layout_folder();

}  // namespace lumen::paths
