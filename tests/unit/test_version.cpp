// The version record generated from git at build time.
#include <regex>

#include <gtest/gtest.h>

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
