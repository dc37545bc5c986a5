// The version record generated from git at build time.
#include <regex>

#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "test_support.h"
#include "version.h"

TEST(Version, RecordHasItsFiveKeysInOrder) {
    const auto record = lumen::get_versions();
    std::vector<std::string> keys;
    for (const auto& [key, value] : record.items()) keys.push_back(key);
    EXPECT_EQ(keys, (std::vector<std::string>{"date", "dirty", "error", "full-revisionid", "version"}));
    EXPECT_TRUE(record["dirty"].is_boolean());
    EXPECT_TRUE(record["error"].is_null());
    const auto text = [&](const char* key) { return record[key].get<std::string>(); };
    EXPECT_TRUE(std::regex_match(text("full-revisionid"), std::regex("[0-9a-f]{40}"))) << text("full-revisionid");
    EXPECT_TRUE(std::regex_match(text("date"), std::regex(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d[+-]\d{4})")))
        << text("date");
    // Without a tag in the repository the release is v1.0.0, followed by build details.
    EXPECT_TRUE(std::regex_match(text("version"), std::regex(R"(v\d+\.\d+\.\d+.*)"))) << text("version");
}

// The build's date with its offset from UTC, as the build script writes it
// for one instant in several time zones (POSIX zone rules, so no zone data
// is needed), across a year's end.
TEST(Version, BuildDateCarriesTheOffsetOfItsTimeZone) {
    struct Case {
        const char* zone;
        const char* epoch;  // empty: the present
        const char* date;   // a regular expression for the present
    };
    const Case cases[] = {
        {"UTC0", "1735689599", "2024-12-31T23:59:59+0000"},
        {"IST-5:30", "1735689599", "2025-01-01T05:29:59+0530"},
        {"NST+3:30", "1735689599", "2024-12-31T20:29:59-0330"},
        {"CHAST-12:45", "1735689599", "2025-01-01T12:44:59+1245"},
        {"XST+11", "1735732800", "2025-01-01T01:00:00-1100"},
        {"IST-5:30", "", R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\+0530)"},
    };
    const QString source = QStringLiteral(LUMEN_TEST_DATA_DIR "/../..");
    QTemporaryDir out;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.zone);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("TZ"), QString::fromUtf8(c.zone));
        env.remove(QStringLiteral("SOURCE_DATE_EPOCH"));
        if (*c.epoch) env.insert(QStringLiteral("SOURCE_DATE_EPOCH"), QString::fromUtf8(c.epoch));
        const QString output = out.filePath(QStringLiteral("version_record.h"));
        const auto run =
            lumen::test::run_program(QStringLiteral("cmake"),
                                     {QStringLiteral("-DSOURCE_DIR=") + source, QStringLiteral("-DOUTPUT=") + output,
                                      QStringLiteral("-DFALLBACK_TAG=v1.0.0"), QStringLiteral("-P"),
                                      source + QStringLiteral("/cmake/WriteVersion.cmake")},
                                     env);
        ASSERT_EQ(run.exit_code, 0) << run.standard_error.toStdString();
        const std::string header = lumen::test::read_file(output).toStdString();
        std::smatch date;
        ASSERT_TRUE(std::regex_search(header, date, std::regex(R"re("date":"([^"]*)")re"))) << header;
        if (*c.epoch) {
            EXPECT_EQ(date[1].str(), c.date);
        } else {
            EXPECT_TRUE(std::regex_match(date[1].str(), std::regex(c.date))) << date[1].str();
        }
    }
}
