// Small helpers of the tests that run under Wine.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <windows.h>

namespace lumen::test {

inline std::string utf8(const std::filesystem::path& path) {
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

inline std::string slurp(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Whether the system lists an entry of exactly this name in `folder`.
inline bool lists(const std::filesystem::path& folder, const std::wstring& name) {
    WIN32_FIND_DATAW entry;
    HANDLE find = FindFirstFileW((folder.wstring() + L"\\*").c_str(), &entry);
    if (find == INVALID_HANDLE_VALUE) return false;
    bool found = false;
    do {
        found = found || name == entry.cFileName;
    } while (FindNextFileW(find, &entry));
    FindClose(find);
    return found;
}

// The user's profile folder (USERPROFILE) for the length of a scope.
class Profile {
public:
    explicit Profile(const std::filesystem::path& folder) {
        if (const wchar_t* old = _wgetenv(L"USERPROFILE")) old_ = old;
        _wputenv_s(L"USERPROFILE", folder.wstring().c_str());
    }
    ~Profile() { _wputenv_s(L"USERPROFILE", old_.c_str()); }
    Profile(const Profile&) = delete;
    Profile& operator=(const Profile&) = delete;

private:
    std::wstring old_;
};

// User folder names: one the ANSI code page holds, and three it does not.
struct UserName {
    const char* what;
    std::wstring name;
};
inline std::ostream& operator<<(std::ostream& os, const UserName& c) { return os << c.what; }
inline const UserName USER_NAMES[] = {
    {"plain", L"Anna"},
    {"Polish", L"\u0141ukasz"},
    {"Greek", L"\u0391\u03bb\u03ad\u03be\u03b1\u03bd\u03b4\u03c1\u03bf\u03c2"},
    {"Japanese", L"\u5c71\u7530\u592a\u90ce"},
};

}  // namespace lumen::test
