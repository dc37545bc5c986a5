// The command line handed to a process started without a console window on
// Windows: every argument must come back unchanged from the C runtime's parser.
// (The same arguments go through a real CreateProcess under Wine in tests/wine.)
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/command_line.h"

namespace {

TEST(WindowsCommandLine, QuotesOnlyWhatTheParserWouldSplitOrStrip) {
    struct Case {
        const char* name;
        std::string argument;
        std::string quoted;
    } cases[] = {
        {"plain", "+h", "+h"},
        {"drive path with forward slash", "E:/config.json", "E:/config.json"},
        {"backslashes without quotes stay", R"(C:\a\b)", R"(C:\a\b)"},
        {"empty", "", R"("")"},
        {"space", "two words", R"("two words")"},
        {"tab", "a\tb", "\"a\tb\""},
        {"quote", R"(say "hi")", R"("say \"hi\"")"},
        {"backslash before a quote doubled", R"(a\"b)", R"("a\\\"b")"},
        {"trailing backslash in quotes doubled", R"(C:\my folder\)", R"("C:\my folder\\")"},
        {"inner backslashes in quotes kept", R"(\\server\my share)", R"("\\server\my share")"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(lumen::platform::quote_windows_argument(c.argument), c.quoted);
    }
}

TEST(WindowsCommandLine, ProgramFirstThenTheArguments) {
    EXPECT_EQ(lumen::platform::windows_command_line("attrib", {"-h", "E:/config.json"}), "attrib -h E:/config.json");
    EXPECT_EQ(lumen::platform::windows_command_line(R"(C:\Program Files\tool.exe)", {"a b", ""}),
              R"("C:\Program Files\tool.exe" "a b" "")");
    EXPECT_EQ(lumen::platform::windows_command_line("attrib", {}), "attrib");
}

}  // namespace
