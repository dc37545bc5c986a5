// Input that a real machine can hand the program, damaged or hostile: the
// remote's settings file, the application settings file and the macOS USB
// listing, nested far too deep, holding NUL bytes, or with integers at and
// beyond the ends of the 64-bit range. Nothing may crash, and nothing may be
// read as something it is not.
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "fake_platform.h"
#include "test_support.h"
#include "util/config.h"
#include "util/json_text.h"

namespace {

using namespace std::string_literals;
using lumen::DetectionResult;
using lumen::FirmwareSettings;
using lumen::platform::ProcessOutput;
using lumen::test::FakePlatform;
using lumen::test::LogCapture;

// The exact ends of the range, -9223372036854775808 and 9223372036854775807. A double holds the
// first exactly but rounds the second up to 2^63, so a value that passes through a double cannot
// come out as kMax.
constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();
constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
const std::string READ_FAILURE(lumen::READ_FAILURE_MESSAGE);

// Reserves the full size first, so 100,000 appends do not keep reallocating. The product of size
// and count is not checked for overflow, and zero times gives an empty string.
std::string repeat(const std::string& part, std::size_t times) {
    std::string text;
    text.reserve(part.size() * times);
    for (std::size_t i = 0; i < times; ++i) text += part;
    return text;
}

// `depth` objects, one inside the other.
std::string nested_objects(std::size_t depth) { return repeat(R"({"a":)", depth) + "1" + repeat("}", depth); }

// ---- the remote's config.json ----

const std::string SETTINGS_TEXT =
    R"({"firmwareVersion":"1.0.0","productType":4,"forwardAKey":148,"forwardAModifier":0,"backAKey":149,)"
    R"("backAModifier":0,"blankAKey":66,"blankAModifier":0,"forwardBKey":148,"forwardBModifier":0,)"
    R"("backBKey":149,"backBModifier":0,"blankBKey":66,"blankBModifier":0,"keystrokeDelayTime":0})";

// The settings text with `member` ("key":value) put in place of the delay.
std::string with_delay(const std::string& value) {
    // Finds the key first and then the "0}" after it, and replaces one character so that the
    // closing brace stays: with 2.5e2 the text ends in "keystrokeDelayTime":2.5e2}. The value goes
    // in as raw JSON, so a text must bring its own quotes. If SETTINGS_TEXT stopped ending this
    // way, find would give npos and replace would throw.
    std::string text = SETTINGS_TEXT;
    return text.replace(text.find("0}", text.find("keystrokeDelayTime")), 1, value);
}
// The settings text with one more member at the end.
std::string with_member(const std::string& member) {
    // Cuts off the final brace, so SETTINGS_TEXT must end with exactly that character. The member
    // is pasted in unchecked, which lets a case add arrays that are never closed.
    return SETTINGS_TEXT.substr(0, SETTINGS_TEXT.size() - 1) + "," + member + "}";
}

class OutsideInput : public ::testing::Test {
protected:
    // Runs before each test of the fixture, so a value left in the caller's environment cannot
    // steer detection. The variable is not put back afterwards.
    OutsideInput() { qunsetenv(lumen::SIMULATED_VOLUME_VARIABLE.data()); }

    // The path is the same for the whole test, so each case overwrites the file of the case
    // before.
    std::string settings_file() const { return dir.filePath(QStringLiteral("config.json")).toStdString(); }

    QTemporaryDir dir;
    FakePlatform fake;
    // Must stay below fake: members are built in order and destroyed in reverse, so the fake
    // exists before it is installed and outlives the scope that uses it.
    lumen::platform::ScopedPlatform scoped{fake};
    LogCapture log;
};

// Each case goes through a real file. A value read must leave the log empty, while a refusal must
// give the same message in the result and in exactly one error line.
TEST_F(OutsideInput, DeviceSettingsFileIsReadWholeOrRefused) {
    struct Case {
        const char* what;
        std::string content;
        std::optional<std::int64_t> delay;  // the delay read, or absent when the read must fail
    };
    // The settings object is itself one level, so MAX_NESTING_DEPTH - 1 objects inside it just
    // reach the limit. The s suffix keeps the bytes after a NUL; a plain literal would end there
    // and leave valid settings. Doubles just below -2^63 lie 2048 apart, so -2^63 - 1024 is a tie
    // that rounds to -2^63 and would pass as kMin if only the double were checked. Likewise
    // 1.0000000000000001 becomes 1 and 1e-400 becomes 0.
    const std::vector<Case> cases = {
        {"a member 50,000 objects deep", with_member(R"("extra":)" + nested_objects(50'000)), std::nullopt},
        {"a member 100,000 arrays deep, never closed", with_member(R"("extra":)" + repeat("[", 100'000)), std::nullopt},
        {"a member nested as deep as allowed",
         with_member(R"("extra":)" + nested_objects(lumen::MAX_NESTING_DEPTH - 1)), 0},
        {"an object, a NUL byte, then garbage", SETTINGS_TEXT + "\0garbage"s, std::nullopt},
        {"a NUL byte inside a string", with_member(R"("note":"1.0)"s + '\0' + R"(")"), std::nullopt},
        {"-2^63", with_delay("-9223372036854775808"), kMin},
        {"2^63 - 1", with_delay("9223372036854775807"), kMax},
        {"2^63 - 1 with a zero fraction", with_delay("9223372036854775807.0"), kMax},
        {"-2^63 - 1", with_delay("-9223372036854775809"), std::nullopt},
        {"-2^63 - 1024, the last that rounds to -2^63", with_delay("-9223372036854776832"), std::nullopt},
        {"-2^63 - 1025", with_delay("-9223372036854776833"), std::nullopt},
        {"2^63", with_delay("9223372036854775808"), std::nullopt},
        {"2^64", with_delay("18446744073709551616"), std::nullopt},
        {"-2^63 - 1 as text", with_delay(R"("-9223372036854775809")"), std::nullopt},
        {"a fraction too fine for a double", with_delay("250.0000000000000000001"), std::nullopt},
        {"250 written with an exponent", with_delay("2.5e2"), 250},
        // Numbers the record ignores are not judged; those it reads are.
        {"1e-400 in a member the record ignores", with_member(R"("extra":1e-400)"), 0},
        {"1.0000000000000001 deep in a member the record ignores",
         with_member(R"("extra":{"x":[1.0000000000000001,-9223372036854775809]})"), 0},
        {"1e-400 in a light field, which the record reads", with_member(R"("lightRepeatA":1e-400)"), std::nullopt},
        {"1.0000000000000001 as the delay", with_delay("1.0000000000000001"), std::nullopt},
        {"1e-400 as the version",
         [] {
             // The 7 is the length of "1.0.0" with its quotes, so a bare number takes the place of
             // the text.
             std::string text = SETTINGS_TEXT;
             return text.replace(text.find(R"("1.0.0")"), 7, "1e-400");
         }(),
         std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The checks below look at the whole log, so lines from an earlier case would spoil them.
        log.clear();
        lumen::test::write_file(QString::fromStdString(settings_file()), QByteArray::fromStdString(c.content));
        const auto result = lumen::read_config_json(settings_file());
        // Tests whether a delay is expected, not its value: an expected 0 still counts as a read.
        if (c.delay) {
            // An ASSERT leaves the whole test, so the missing record is not dereferenced, but the
            // remaining cases do not run either.
            ASSERT_TRUE(result.record.has_value()) << result.error;
            EXPECT_EQ(result.record->keystrokeDelayTime, *c.delay);
            EXPECT_TRUE(log.lines().empty());
        } else {
            EXPECT_FALSE(result.record.has_value());
            EXPECT_EQ(result.error, READ_FAILURE);
            EXPECT_EQ(log.count(spdlog::level::err, READ_FAILURE), 1);
        }
    }
}

// ---- the application's own settings file ----

TEST(OutsideInputAppSettings, IsReadWholeOrRefusedWithItsReason) {
    // The reason is matched as a part of the error. The empty default is found in every error, so
    // a case that expects a refusal should name its reason.
    struct Case {
        const char* what;
        std::string content;
        std::optional<std::int64_t> max_backups;  // read, or absent when refused
        const char* reason = "";
    };
    // Depth is judged over the whole text, even under an unknown key, but numbers only where a
    // setting is read. The object before the NUL is 14 bytes long, at offsets 0 to 13, hence
    // offset 14. For file_name the wrong type is reported rather than the number's lost precision.
    const std::vector<Case> cases = {
        {"100,000 objects deep under an unknown key", R"({"colour":)" + nested_objects(100'000) + "}", std::nullopt,
         "nested deeper than 128 levels"},
        {"an object, a NUL byte, then garbage", "{\"logging\":{}}\0{"s, std::nullopt, "NUL byte at offset 14"},
        {"2^63 - 1 with a zero fraction", R"({"logging":{"max_backups":9223372036854775807.0}})", kMax},
        {"-2^63 - 1", R"({"logging":{"max_backups":-9223372036854775809}})", std::nullopt,
         "would be read as -9223372036854775808"},
        {"beyond the range", R"({"logging":{"max_backups":1e19}})", std::nullopt, "does not fit in a 64-bit integer"},
        {"a fraction", R"({"logging":{"max_backups":2.5}})", std::nullopt, "must be a whole number"},
        {"numbers a double would change, in keys nobody reads",
         R"({"colour":1e-400,"logging":{"shade":1.0000000000000001,"max_backups":3}})", 3},
        {"1e-400 where a whole number belongs", R"({"logging":{"max_backups":1e-400}})", std::nullopt,
         "logging.max_backups: the number 1e-400 would be read as 0"},
        {"1e-400 where a text belongs", R"({"logging":{"file_name":1e-400}})", std::nullopt,
         "logging.file_name must be a text, not number"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto result = lumen::parse_app_settings(c.content);
        if (c.max_backups) {
            ASSERT_TRUE(result.has_value()) << result.error();
            EXPECT_EQ(result->logging.max_backups, *c.max_backups);
        } else {
            ASSERT_FALSE(result.has_value());
            EXPECT_NE(result.error().find(c.reason), std::string::npos) << result.error();
        }
    }
}

// ---- the macOS USB listing ----

std::string listing(const std::string& nodes) { return "<plist version=\"1.0\"><array>" + nodes + "</array></plist>"; }

// A device node with a name, a serial number and one medium.
std::string device(const std::string& name, const std::string& serial, const std::string& medium) {
    // The arguments are pasted in without escaping, so a "<" or "&" in them would change the XML
    // itself.
    return "<dict><key>_name</key><string>" + name + "</string><key>serial_num</key><string>" + serial +
           "</string><key>Media</key><array><dict><key>_name</key><string>" + medium +
           "</string></dict></array></dict>";
}

// `hubs` hubs, one below the other, with `inside` below the last.
std::string below_hubs(std::size_t hubs, const std::string& inside) {
    // Each hub opens a dict and an array, so it costs two levels. Fifty hubs take 100, which with
    // the plist, the outer array and the device stays under 128; 15,000 hubs take 30,000.
    return repeat("<dict><key>_name</key><string>Hub</string><key>_items</key><array>", hubs) + inside +
           repeat("</array></dict>", hubs);
}

TEST_F(OutsideInput, UsbListingIsReadWholeOrRefused) {
    // There are three outcomes: a serial means found, a cause means not found with one logged
    // line, and a null cause means not found in silence, because the listing was sound but held no
    // remote.
    struct Case {
        const char* what;
        std::string output;
        std::optional<std::string> serial;  // of the one end device, when the remote is found
        const char* cause = "";             // in the one ERROR line when it is not found; nullptr: no line
    };
    // U+FFFD in UTF-8. A NUL is expected to become this one character, neither cutting the text
    // short nor vanishing. If it vanished, the key "Me\0dia" would turn into Media and the remote
    // would be found.
    const std::string replacement = "\xEF\xBF\xBD";
    const std::vector<Case> cases = {
        {"a NUL byte in a serial number", listing(device("Lumenstave", "AB\0CD"s, "LUMENSTAVE")),
         "AB" + replacement + "CD"},
        {"a NUL byte before the mark in the medium's name", listing(device("Lumenstave", "1", "VFS\0MBED"s)), "1"},
        {"a NUL byte in a device name", listing(device("Lumen\0stave"s, "1", "LUMENSTAVE")), "1"},
        {"a NUL byte in the key of the media, which is no longer Media",
         listing("<dict><key>_name</key><string>Lumenstave</string><key>Me\0dia</key><array><dict><key>_name</key>"s
                 "<string>LUMENSTAVE</string></dict></array></dict>"),
         std::nullopt, nullptr},
        {"the remote below 50 hubs", listing(below_hubs(50, device("Lumenstave", "7", "Quor"))), "7"},
        {"the remote below 15,000 hubs", listing(below_hubs(15'000, device("Lumenstave", "7", "Quor"))), std::nullopt,
         "nested deeper than 128 levels"},
        {"20,000 arrays, never closed", listing(repeat("<array>", 20'000)), std::nullopt,
         "nested deeper than 128 levels"},
    };
    // Selects the macOS way of detection, which takes its listing from fake.captured.
    fake.os = "Darwin";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        log.clear();
        fake.captured = ProcessOutput{0, c.output};
        // The second part is empty in both outcomes, so only the log tells a refused listing from
        // one without the remote.
        EXPECT_EQ(lumen::get_drive_caption(),
                  (DetectionResult{c.serial ? std::optional<std::string>("/Volumes/LUMENSTAVE") : std::nullopt, ""}));
        if (c.serial) {
            // Checked before the devices are fetched, so it covers the detection call alone.
            EXPECT_TRUE(log.lines().empty());
            const auto devices = lumen::get_end_usb_devices_data();
            ASSERT_FALSE(devices.empty());
            EXPECT_EQ(devices[0].serial_num, *c.serial);
        } else if (!c.cause) {
            EXPECT_TRUE(log.lines().empty());
        } else {
            ASSERT_EQ(log.lines().size(), 1u);
            EXPECT_NE(log.lines()[0].message.find(c.cause), std::string::npos) << log.lines()[0].message;
        }
    }
}

TEST(PropertyListXml, NestingIsCountedWhereTheParserFindsTags) {
    struct Case {
        const char* what;
        std::string xml;
        std::optional<std::string> error;  // a part of it
    };
    // A small limit keeps the texts readable. The plist element counts as the first level, so
    // plist, array and dict use it up.
    const std::size_t limit = 3;
    // The cases are built so that a wrong count flips the result. Counting the closing tags in the
    // comment would bring the depth back to 0, and the dict and array after it would reach only 2;
    // ignored, they make levels 3 and 4 and the text is refused. In the other comment case,
    // counting the three arrays would give 4 and refuse a sound text.
    const std::vector<Case> cases = {
        {"three levels", "<plist><array><dict></dict></array></plist>", std::nullopt},
        {"four levels", "<plist><array><dict><array></array></dict></array></plist>", "nested deeper than 3"},
        {"empty elements do not nest", "<plist><array><array/><dict/><array /></array></plist>", std::nullopt},
        {"closed elements do not add up", "<plist><array></array><array></array><array></array></plist>", std::nullopt},
        {"tags inside a comment", "<plist><!-- <array><array><array> --><array/></plist>", std::nullopt},
        {"closing tags inside a comment do not count", "<plist><array><!-- </array></array> --><dict><array>",
         "nested deeper than 3"},
        {"closing tags inside CDATA do not count",
         "<plist><array><string><![CDATA[</array></plist>]]></string><dict><array>", "nested deeper than 3"},
        {"the document type with declarations", R"(<?xml version="1.0"?><!DOCTYPE plist [ <!ELEMENT a (b)> ]><plist/>)",
         std::nullopt},
        {"a '<' inside a tag", R"(<plist version="</plist>"><array/></plist>)", "lacks its closing '>'"},
        {"a comment that never ends", "<plist><!-- ", "does not end"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto error = lumen::property_list_xml_error(c.xml, limit);
        if (!c.error) {
            EXPECT_EQ(error, std::nullopt);
        } else {
            // Stops here when no error came back, because the next line dereferences it.
            ASSERT_TRUE(error.has_value());
            EXPECT_NE(error->find(*c.error), std::string::npos) << *error;
        }
    }
}

}  // namespace
