// The states a screen reader is told about the window's items, where Qt
// Quick's own accessibility leaves them out.
#pragma once

namespace lumen::accessible_states {

// Installs, once per process, the accessibility factory that reports every
// disabled item of a Qt Quick window as disabled (and not focusable), and a
// read-only text field as not editable. Call it after the application
// object is made; items made before then keep Qt's own reports.
void install();

// From here on, no change of an item reaches the accessibility bridge. Call
// it once the event loop has ended, before the engine and its items go.
void stop_updates();

}  // namespace lumen::accessible_states
