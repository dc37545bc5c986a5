// The window-side settings record: checked construction, defaults, text form.
#include <gtest/gtest.h>

#include "util/settings_model.h"

using namespace lumen;

namespace {

// Gives a new map on each call, so a test can remove or replace one field and know that whatever
// is refused comes from that change.
FieldMap valid_keystrokes() {
    return {{"forward_a", std::string("RIGHT")},
            {"back_a", std::string("LEFT")},
            {"blank_a", std::string("B")},
            {"forward_b", std::string("RIGHT")},
            {"back_b", std::string("LEFT")},
            {"blank_b", std::string("B")},
            {"delay", 0.5}};
}

}  // namespace

TEST(DefaultSettings, HoldsTheDocumentedValues) {
    const auto& k = DEFAULT_SETTINGS.keystrokes;
    // The values are positional: forward, back and blank of set a, the same three of set b, then
    // the delay. Reordering the struct's members would change what this line means.
    EXPECT_EQ(k, (Settings::Keystrokes{"RIGHT", "LEFT", "B", "RIGHT", "LEFT", "B", 0.0}));
    // Dereferencing an empty optional is undefined, so a missing sub-record has to end the test
    // here.
    ASSERT_TRUE(DEFAULT_SETTINGS.light_cues);
    EXPECT_EQ(*DEFAULT_SETTINGS.light_cues, (Settings::LightCues{1, 1, "Slow"}));
    ASSERT_TRUE(DEFAULT_SETTINGS.sound_cues);
    EXPECT_EQ(*DEFAULT_SETTINGS.sound_cues, (Settings::SoundCues{"forward", "back", "blank"}));
}

TEST(Keystrokes, IntegerDelayBecomesRealNumber) {
    auto fields = valid_keystrokes();
    // The map holds a typed value, and an integer is a different type from the 0.5 it replaces.
    // The record's delay is a real number, so 1 has to arrive as 1.0.
    fields["delay"] = std::int64_t{1};
    auto k = make_keystrokes(fields);
    ASSERT_TRUE(k) << k.error().describe();
    EXPECT_EQ(k->delay, 1.0);
}

struct BadConstruction {
    const char* name;
    FieldMap fields;
    // Compared as a list, so the order counts too: fields are named in the record's order, with
    // forward_a first, and not alphabetically. It must not be empty, since the test reads its
    // first entry.
    std::vector<std::string> offending;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// BadConstruction. Without it a failing case is printed as something other than its short name.
void PrintTo(const BadConstruction& c, std::ostream* os) { *os << c.name; }

class KeystrokesRejects : public testing::TestWithParam<BadConstruction> {};

TEST_P(KeystrokesRejects, NamingEveryOffendingField) {
    auto k = make_keystrokes(GetParam().fields);
    // error() may be called only when no value is held, so an accepted record must stop the test
    // here.
    ASSERT_FALSE(k);
    EXPECT_EQ(k.error().fields(), GetParam().offending);
    EXPECT_NE(k.error().describe().find(GetParam().offending.front()), std::string::npos);
}

// The last argument turns each case's name into the test's suffix. GoogleTest accepts only
// letters, digits and underscores there and needs the names to be unique.
INSTANTIATE_TEST_SUITE_P(Cases, KeystrokesRejects,
                         testing::Values(BadConstruction{"missing_field",
                                                         [] {
                                                             auto f = valid_keystrokes();
                                                             f.erase("blank_b");
                                                             return f;
                                                         }(),
                                                         {"blank_b"}},
                                         BadConstruction{"number_for_text_and_text_for_delay",
                                                         [] {
                                                             auto f = valid_keystrokes();
                                                             f["forward_a"] = std::int64_t{148};
                                                             // The text reads like a number but is not converted:
                                                             // the type decides. Both wrong fields must be
                                                             // reported, so checking goes on after the first.
                                                             f["delay"] = std::string("0.5");
                                                             return f;
                                                         }(),
                                                         {"forward_a", "delay"}},
                                         BadConstruction{"everything_missing",
                                                         {},
                                                         {"forward_a", "back_a", "blank_a", "forward_b", "back_b",
                                                          "blank_b", "delay"}}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(LightCues, SpeedTakesMemberOrExactText) {
    struct Case {
        FieldValue speed;
        bool ok;
    };
    // A speed may be the enum member or its exact text, case included. An integer is refused and
    // not taken as the position of a member.
    const std::vector<Case> cases = {
        {Speeds::Fast, true},         {std::string("Slow"), true},    {std::string("Still"), true},
        {std::string("slow"), false}, {std::string("Medium"), false}, {std::int64_t{0}, false},
    };
    for (const auto& c : cases) {
        auto l =
            make_light_cues({{"multiplier_a", std::int64_t{1}}, {"multiplier_b", std::int64_t{2}}, {"speed", c.speed}});
        // The message reads the record or the error depending on which one is there, because
        // reading the other would be undefined.
        EXPECT_EQ(bool(l), c.ok) << (l ? l->speed : l.error().describe());
        if (!c.ok) {
            EXPECT_EQ(l.error().fields(), std::vector<std::string>{"speed"});
        }
    }
    auto member = make_light_cues(
        {{"multiplier_a", std::int64_t{1}}, {"multiplier_b", std::int64_t{1}}, {"speed", std::string("Slow")}});
    ASSERT_TRUE(member);
    // The record holds the speed as text, and speed_from_text leads back to the enum member.
    EXPECT_EQ(speed_from_text(member->speed), Speeds::Slow);
}

TEST(LightCues, MultiplierRejectsFractionsButTakesWholeReals) {
    // A real number passes if nothing is lost: 2.0 becomes 2, while 2.5 below is refused. A bool
    // is refused as well and does not count as 1.
    auto whole = make_light_cues({{"multiplier_a", 2.0}, {"multiplier_b", std::int64_t{1}}, {"speed", Speeds::Slow}});
    ASSERT_TRUE(whole);
    EXPECT_EQ(whole->multiplier_a, 2);
    auto fraction = make_light_cues({{"multiplier_a", 2.5}, {"multiplier_b", true}, {"speed", Speeds::Slow}});
    ASSERT_FALSE(fraction);
    EXPECT_EQ(fraction.error().fields(), (std::vector<std::string>{"multiplier_a", "multiplier_b"}));
}

TEST(Settings, OptionalSubRecordsStayAbsent) {
    // Only the keystrokes are required. Absent cues stay empty and are not filled in from the
    // defaults.
    auto s = make_settings({{"keystrokes", DEFAULT_SETTINGS.keystrokes}});
    ASSERT_TRUE(s);
    EXPECT_FALSE(s->light_cues);
    EXPECT_FALSE(s->sound_cues);

    // A sub-record of the wrong type is reported for the required field and for the optional one
    // alike; being optional does not excuse a wrong type.
    auto wrong =
        make_settings({{"keystrokes", *DEFAULT_SETTINGS.sound_cues}, {"light_cues", *DEFAULT_SETTINGS.sound_cues}});
    ASSERT_FALSE(wrong);
    EXPECT_EQ(wrong.error().fields(), (std::vector<std::string>{"keystrokes", "light_cues"}));
}

TEST(Settings, AssignmentStoresAnyValueUnchecked) {
    Settings s = DEFAULT_SETTINGS;
    // The make functions check, plain assignment does not. s is a full copy, including the record
    // inside light_cues, so the shared defaults read at the end are untouched.
    s.keystrokes.delay = 0.3;
    s.light_cues->speed = "sideways";
    s.keystrokes.delay = -1;
    EXPECT_EQ(s.keystrokes.delay, -1);
    EXPECT_EQ(s.light_cues->speed, "sideways");
    EXPECT_EQ(DEFAULT_SETTINGS.keystrokes.delay, 0.0);
    EXPECT_EQ(DEFAULT_SETTINGS.light_cues->speed, "Slow");
}

TEST(Settings, TextFormIsOneLineWithEveryFieldInOrder) {
    Settings s = DEFAULT_SETTINGS;
    s.keystrokes.forward_a = "CTRL + '";
    s.sound_cues.reset();
    // The quote inside the value is written with a backslash before it, so it cannot be taken for
    // the closing quote. An empty optional shows as absent, and a delay of 0.0 as 0.
    EXPECT_EQ(to_text(s),
              "Settings(keystrokes=Keystrokes(forward_a='CTRL + \\'', back_a='LEFT', blank_a='B', forward_b='RIGHT', "
              "back_b='LEFT', blank_b='B', delay=0), light_cues=LightCues(multiplier_a=1, multiplier_b=1, "
              "speed='Slow'), sound_cues=absent)");
}

TEST(Settings, TextFormEscapesControlCharactersSoItStaysOneLine) {
    struct Case {
        const char* key_text;
        const char* shown;
    };
    const Case cases[] = {
        {"\n", "'\\x0a'"},  // the key with code 10
        {"CTRL + \r", "'CTRL + \\x0d'"},
        {"A')\n2024-10-15 11:57:56,123 ERROR config.read_config_json() forged",
         "'A\\')\\x0a2024-10-15 11:57:56,123 ERROR config.read_config_json() forged'"},
        {"\x1B[2J\x7F\t", "'\\x1b[2J\\x7f\\x09'"},
        {"\xC2\x85 \xE2\x80\xA8", "'\\u0085 \\u2028'"},
        {"\\", "'\\\\'"},
        {"\xC3\xA9", "'\xC3\xA9'"},
    };
    for (const auto& c : cases) {
        Settings s = DEFAULT_SETTINGS;
        s.keystrokes.blank_b = c.key_text;
        const std::string text = to_text(s);
        // Searching up to the next field's name checks the whole value with its closing quote, not
        // just its beginning.
        EXPECT_NE(text.find("blank_b=" + std::string(c.shown) + ", delay="), std::string::npos) << text;
        EXPECT_EQ(text.find_first_of("\n\r\x0B\x0C"), std::string::npos) << text;
    }
}
