// The entry of a test program built for Windows. Copied under the name
// attrib.exe, the program plays a planted attrib instead: it writes its
// arguments to the file that LUMEN_FAKE_ATTRIB_LOG names and ends with 0, so
// that a test can tell whether it was run in place of the system's own.
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>
#include <windows.h>

namespace {

bool named_attrib() {
    wchar_t self[MAX_PATH];
    const DWORD length = GetModuleFileNameW(nullptr, self, MAX_PATH);
    std::wstring name = std::filesystem::path(std::wstring(self, length)).filename().wstring();
    for (auto& c : name) c = static_cast<wchar_t>(towlower(c));
    return name == L"attrib.exe";
}

int play_attrib(int argc, char** argv) {
    const wchar_t* log = _wgetenv(L"LUMEN_FAKE_ATTRIB_LOG");
    if (!log) return 0;
    std::ofstream out(std::filesystem::path(log), std::ios::app | std::ios::binary);
    for (int i = 1; i < argc; ++i) out << argv[i] << '\n';
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (named_attrib()) return play_attrib(argc, argv);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
