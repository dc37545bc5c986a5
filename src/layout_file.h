// Files that carry the remote's six keystrokes and its delay: a layout that
// the person keeps under a name of their own, and a record in the remote's
// own format (an export, a backup, a copy of a remote's config.json). Every
// reader here applies the same checks, whoever asks (the window's import, its
// list of layouts, a run without the window): a bounded read of a regular
// file, the JSON rules of every file from outside, keystrokes the remote can
// send, and a delay the window can show. Failures come back as their reason.
//
// A layout file is small JSON that a person may read and edit:
//
//   {
//     "format": "lumenstave-layout",
//     "version": 1,
//     "name": "Keynote talk",
//     "forward_a": "RIGHT", "back_a": "LEFT", "blank_a": "B",
//     "forward_b": "PAGEDOWN", "back_b": "PAGEUP", "blank_b": "W",
//     "delay_ms": 250
//   }
//
// Keystrokes are written as the window shows them ("CTRL + SHIFT + F5"); an
// empty text sends nothing. A file of a later version is read as far as this
// version knows its members; members it does not know are ignored.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "util/settings_model.h"

namespace lumen::layout_file {

inline constexpr std::string_view FORMAT = "lumenstave-layout";
inline constexpr std::int64_t VERSION = 1;
// A layout is a few hundred bytes; anything far larger is not one.
inline constexpr std::size_t LAYOUT_FILE_LIMIT = 64 * 1024;
// The longest name a layout takes, in characters.
inline constexpr std::size_t NAME_LIMIT = 1000;

// What a file gives the window.
struct Taken {
    // The keystrokes, and a delay that is one of the remote's steps.
    Settings::Keystrokes keystrokes;
    // The layout's name; empty for a record of the remote's format.
    std::string name;
    // The record, when the file was one of the remote's format: its family
    // and firmware for the backups list.
    std::optional<FirmwareSettings> record;
    // The delay as the file wrote it, and whether it lay between the steps
    // and was rounded to the nearest.
    std::int64_t file_delay_ms = 0;
    bool rounded = false;
};

// Why a file cannot be taken: in plain words for the person, and, where
// there is one, the cause in technical terms (the file system's or the JSON
// reader's message) for the log.
struct Refusal {
    std::string plain;
    std::string cause;
};

// Why `name` (UTF-8) cannot name a layout, or nothing when it can: it is
// empty, holds a NUL, is not valid UTF-8 or is longer than NAME_LIMIT
// characters. Slashes, dots and any other character are fine: the name is
// kept inside the file, never used as the file's name.
std::optional<std::string> name_problem(std::string_view name);

// Why the keystrokes cannot go into a layout (one that the remote could not
// send as written), or nothing.
std::optional<std::string> keystrokes_problem(const Settings::Keystrokes& keystrokes);

// A layout file at `path`.
std::expected<Taken, Refusal> read_layout(const std::string& path);

// A record of the remote's format at `path`.
std::expected<Taken, Refusal> read_record(const std::string& path);

// A layout file or a record of the remote's format at `path`, whichever it is.
std::expected<Taken, Refusal> read_any(const std::string& path);

// The text of the layout file for `name` with `keystrokes` (whose delay is
// one of the remote's steps), or the reason there is none.
std::expected<std::string, std::string> layout_text(std::string_view name, const Settings::Keystrokes& keystrokes);

// A file name for the layout named `name`: letters and digits of the name
// that every file system takes, and a fingerprint of the whole name, so that
// names differing in any character (or only in case) get files of their own.
// `attempt` above 1 gives another name for the same layout, for the rare file
// name that another file holds already.
std::string file_name_for(std::string_view name, int attempt = 1);

}  // namespace lumen::layout_file
