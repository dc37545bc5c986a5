// The window's state between runs: the file read back as written, a damaged
// one ignored with one WARNING, and the place clamped to the screens there
// are now.
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "bad_files.h"
#include "temp_folder.h"
#include "test_support.h"
#include "window_state.h"

using namespace lumen;
namespace fs = std::filesystem;

namespace {

using Saved = WindowState::Saved;

// Binary mode keeps the bytes as given on every platform. The temporary stream closes at the end
// of the statement, so the file is complete before the test reads it.
void put(const std::string& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }

// Counts only lines at exactly the warning level. An error line would not be counted, nor would it
// fail a check for 0 warnings.
int warnings(const test::LogCapture& log) {
    int count = 0;
    for (const auto& line : log.lines())
        if (line.level == spdlog::level::warn) ++count;
    return count;
}

}  // namespace

TEST(WindowState, WhatIsWrittenIsReadBack) {
    // The negative place is one on a screen left of and above the primary one. The last case has
    // no place at all, which must come back as none and not as an empty rectangle.
    const std::vector<Saved> cases = {
        {QRect(40, 30, 900, 700), false, QStringLiteral("dark")},
        {QRect(-1880, -200, 1200, 800), true, QStringLiteral("light")},
        {std::nullopt, false, QStringLiteral("automatic")},
    };
    // All cases share one file, so each write must replace the whole state before it: the place of
    // the second case must not show up in the third.
    test::TempFolder folder;
    for (const Saved& saved : cases) {
        SCOPED_TRACE(saved.theme.toStdString());
        test::LogCapture log;
        // Stops the test on a failed write, as the read below would otherwise compare against the
        // file of the case before.
        ASSERT_TRUE(WindowState::write(folder.file("state.json"), saved));
        EXPECT_EQ(WindowState::read(folder.file("state.json")), saved);
        EXPECT_EQ(warnings(log), 0);
    }
}

// Anything but a state the program wrote is ignored as a whole, with one
// WARNING naming the file and why; no file at all is a first run and says
// nothing.
TEST(WindowState, ADamagedFileIsIgnoredWithOneWarning) {
    struct Case {
        const char* what;
        std::function<void(const std::string&)> make;
        // A missing file gives the same defaults as a damaged one but no warning, so its case
        // holds Saved{} and not nothing.
        std::optional<Saved> read;  // nothing: the defaults, with a warning
        const char* reason = "";
    };
    // The inner lambda keeps its own copy of the bytes, since it runs in the loop below, after
    // temporaries such as the cut string are gone.
    const auto file_of = [](const std::string& bytes) { return [bytes](const std::string& p) { put(p, bytes); }; };
    // Cut to 30 bytes, this ends inside the value of "y", after the 2 of 20. It has no
    // "maximized", which reads as false.
    const std::string valid = R"({"version": 1, "x": 10, "y": 20, "width": 800, "height": 600, "theme": "dark"})";
    std::vector<Case> cases = {
        {"no file", [](const std::string&) {}, Saved{}},
        {"a valid state", file_of(valid), Saved{QRect(10, 20, 800, 600), false, QStringLiteral("dark")}},
        {"members of a later version", file_of(R"({"version": 3, "theme": "light", "docked": "left"})"),
         Saved{std::nullopt, false, QStringLiteral("light")}},
        {"cut short", file_of(valid.substr(0, 30)), std::nullopt, "not valid JSON"},
        {"empty", file_of(""), std::nullopt, "not valid JSON"},
        {"a list", file_of("[]"), std::nullopt, "no JSON object"},
        {"no version", file_of(R"({"theme": "dark"})"), std::nullopt, "no \"version\""},
        {"a size as text", file_of(R"({"version": 1, "x": 0, "y": 0, "width": "800", "height": 600})"), std::nullopt,
         "\"width\" is not a whole number"},
        {"a width of 0", file_of(R"({"version": 1, "x": 0, "y": 0, "width": 0, "height": 600})"), std::nullopt,
         "\"width\" of 0 is outside"},
        {"a place far beyond any screen",
         file_of(R"({"version": 1, "x": 99999999999, "y": 0, "width": 800, "height": 600})"), std::nullopt, "\"x\""},
        {"half a place", file_of(R"({"version": 1, "x": 0, "width": 800})"), std::nullopt, "only part"},
        {"an unknown theme", file_of(R"({"version": 1, "theme": "sepia"})"), std::nullopt, "\"theme\""},
        {"maximized as text", file_of(R"({"version": 1, "maximized": "yes"})"), std::nullopt, "\"maximized\""},
    };
    // The absent kind is left out because every case added here expects a warning, and a missing
    // file gives none.
    for (const test::BadFile& bad : test::bad_files())
        if (bad.kind != test::BadFile::Kind::absent)
            cases.push_back(
                {bad.what, [&bad, valid](const std::string& p) { bad.make(p, valid); }, std::nullopt, bad.reason});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A new folder for each case, so nothing an earlier one put at the path is left there.
        test::TempFolder folder;
        const std::string path = folder.file("window-state.json");
        c.make(path);
        // Capturing starts after the file is made, so only what the read logs is counted.
        test::LogCapture log;
        EXPECT_EQ(WindowState::read(path), c.read.value_or(Saved{}));
        EXPECT_EQ(warnings(log), c.read ? 0 : 1);
        if (!c.read) {
            const auto lines = log.lines();
            // Leaves the test before back() is called on an empty list.
            ASSERT_FALSE(lines.empty());
            EXPECT_NE(lines.back().message.find("Ignoring the window's state in " + path), std::string::npos)
                << lines.back().message;
            EXPECT_NE(lines.back().message.find(c.reason), std::string::npos) << lines.back().message;
        }
    }
}

// The window comes back on the screen that shows most of it, no larger than
// that screen and wholly on it; a place that is still on a screen stays.
TEST(WindowState, ThePlaceIsClampedToTheScreensThereAreNow) {
    struct Case {
        const char* what;
        QRect saved;
        QList<QRect> screens;  // free areas, the primary one first
        QRect placed;
    };
    // The three areas touch without overlapping: the monitor begins at x 1366, where the laptop's
    // ends, and the left one spans x -1920 to 0.
    const QRect laptop(0, 0, 1366, 740);
    const QRect monitor(1366, 0, 2560, 1400);
    const QRect left_monitor(-1920, 0, 1920, 1040);
    // Smaller saved sizes grow to this, but the screen's own size wins: on a 500 by 400 screen the
    // window gets 500 by 400.
    const QSize minimum(600, 536);
    const std::vector<Case> cases = {
        {"on the screen", QRect(100, 50, 880, 640), {laptop}, QRect(100, 50, 880, 640)},
        {"the second screen is still there",
         QRect(2000, 100, 1200, 900),
         {laptop, monitor},
         QRect(2000, 100, 1200, 900)},
        {"the second screen is gone", QRect(2000, 100, 1200, 900), {laptop}, QRect(166, 0, 1200, 740)},
        {"the screen shrank", QRect(300, 200, 1800, 1100), {laptop}, QRect(0, 0, 1366, 740)},
        {"hanging off the right edge", QRect(1000, 100, 880, 640), {laptop}, QRect(486, 100, 880, 640)},
        {"above and left of the screen", QRect(-500, -300, 880, 640), {laptop}, QRect(0, 0, 880, 640)},
        {"mostly on the screen to the left",
         QRect(-1500, 100, 1000, 700),
         {laptop, left_monitor},
         QRect(-1500, 100, 1000, 700)},
        {"the screen to the left is gone", QRect(-1500, 100, 1000, 700), {laptop}, QRect(0, 40, 1000, 700)},
        {"smaller than the window allows", QRect(50, 50, 200, 100), {laptop}, QRect(50, 50, 600, 536)},
        {"a screen smaller than the least size", QRect(0, 0, 880, 640), {QRect(0, 0, 500, 400)}, QRect(0, 0, 500, 400)},
        {"no screens at all", QRect(10, 10, 880, 640), {}, QRect(10, 10, 880, 640)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The size is settled first, as the place depends on it. With the second screen gone, 1200
        // by 900 becomes 1200 by 740 on the laptop; x 2000 then moves back to 1366 - 1200 = 166,
        // and y 100 to 740 - 740 = 0. Without screens the saved place is returned unchanged.
        EXPECT_EQ(WindowState::clamped(c.saved, c.screens, minimum), c.placed);
    }
}
