// The runs without a window, for preparing many remotes one after another:
// --apply puts the settings of a file on the next remote, --export writes a
// remote's settings to a file. They use the window's own objects (the
// controller, the import and export, the edit session's save), so a remote
// takes exactly what the window would give it.
#pragma once

#include <chrono>

#include <QString>

namespace lumen::unattended {

// Each waits up to `wait` for a remote (detection as in the window, the
// simulated remote included), says what it did in one line (standard output
// when done, standard error with the reason when not) and gives the exit
// status (options::EXIT_*). The application object must exist.

// Checks `file` as the window's import does, waits for a remote, takes the
// file's keystrokes and delay into its settings, saves them (keeping a
// backup of what it held) and reads the remote's file back to confirm.
int apply(const QString& file, std::chrono::milliseconds wait);

// Waits for a remote and exports its settings to `file`, as the window's
// export does; an existing file is left alone.
int export_settings(const QString& file, std::chrono::milliseconds wait);

}  // namespace lumen::unattended
