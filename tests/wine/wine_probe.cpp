// Runs the program's Windows layer under Wine and prints what it sees, one
// fact a line, for run_wine_probe.sh to check.
//
//   probe disks              the logical disks in WMI's order, the remote's caption, and
//                            whether COM was left initialised afterwards
//   probe disks-in-sta       the same from a thread that is already a single-threaded apartment
//   probe disks-in-mta       the same from a thread that is already in the multi-threaded apartment
//   probe run-hidden         runs itself without a console window with awkward arguments
//   probe attrib FILE        sets and clears FILE's hidden attribute with attrib
//   probe app-id ID          sets the application identity and reads it back
//
// Exit status 0 when the command did what it should, 1 when it did not.
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <windows.h>
#include <objbase.h>

#include "platform/remote_disk.h"
#include "platform/windows/windows_layer.h"

namespace win = lumen::platform::windows;

namespace {

int print_disks() {
    auto disks = win::query_logical_disks();
    if (!disks) {
        std::printf("error %s\n", disks.error().c_str());
        return 1;
    }
    for (const auto& disk : *disks) {
        std::printf("disk %s %s\n", disk.caption.c_str(),
                    disk.volume_name ? ("[" + *disk.volume_name + "]").c_str() : "(no volume name)");
    }
    auto remote = lumen::platform::first_remote_disk_caption(*disks);
    std::printf("remote %s\n", remote ? remote->c_str() : "(none)");
    return 0;
}

// From a thread without COM: the layer must leave none behind.
int print_disks_from_plain_thread() {
    int status = print_disks();
    const HRESULT after = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    std::printf("apartment %s\n", after == S_OK ? "released" : "left behind");
    if (SUCCEEDED(after)) CoUninitialize();
    return status == 0 && after == S_OK ? 0 : 1;
}

// Queries twice from a thread that the probe has put into an apartment
// itself, then shows that the apartment is still the probe's.
int print_disks_in(DWORD model) {
    const HRESULT own = CoInitializeEx(nullptr, model);
    if (FAILED(own)) {
        std::printf("error the probe cannot initialise COM: 0x%08lX\n", static_cast<unsigned long>(own));
        return 1;
    }
    int status = print_disks();
    if (status == 0) status = print_disks();
    // Asking for the other model fails while the probe's apartment is alive.
    const DWORD other = model == COINIT_MULTITHREADED ? COINIT_APARTMENTTHREADED : COINIT_MULTITHREADED;
    const HRESULT again = CoInitializeEx(nullptr, other);
    std::printf("apartment %s\n", again == RPC_E_CHANGED_MODE ? "kept" : "lost");
    if (SUCCEEDED(again)) CoUninitialize();
    CoUninitialize();
    return status == 0 && again == RPC_E_CHANGED_MODE ? 0 : 1;
}

std::string module_path() {
    wchar_t buffer[MAX_PATH];
    const DWORD length = GetModuleFileNameW(nullptr, buffer, MAX_PATH);
    return win::to_utf8(std::wstring(buffer, length));
}

// The child's half of run-hidden: writes every argument after the file name
// to that file, one per line with its length, and ends with status 7.
int echo_arguments(int argc, char** argv) {
    std::ofstream out(argv[2], std::ios::binary);
    for (int i = 3; i < argc; ++i) out << std::string(argv[i]).size() << ':' << argv[i] << '\n';
    out.close();
    return out ? 7 : 1;
}

int run_hidden() {
    const std::vector<std::string> awkward = {
        "plain", "two words", "", "say \"hi\"", R"(C:\folder\)", R"(back\\"slash)", "tab\there", R"(\\server\share)",
    };
    wchar_t temp[MAX_PATH];
    GetTempPathW(MAX_PATH, temp);
    const std::string file = win::to_utf8(temp) + "probe-arguments.txt";

    std::vector<std::string> arguments = {"echo-args", file};
    arguments.insert(arguments.end(), awkward.begin(), awkward.end());
    auto status = win::run_without_console(module_path(), arguments);
    if (!status) {
        std::printf("error %s\n", status.error().c_str());
        return 1;
    }
    std::printf("exit %d\n", *status);

    std::ifstream in(file, std::ios::binary);
    std::ostringstream expected;
    for (const auto& a : awkward) expected << a.size() << ':' << a << '\n';
    std::ostringstream got;
    got << in.rdbuf();
    const bool same = got.str() == expected.str();
    std::printf("arguments %s\n", same ? "unchanged" : "changed");
    if (!same) std::printf("got:\n%s\nexpected:\n%s\n", got.str().c_str(), expected.str().c_str());

    auto missing = win::run_without_console("lumenstave-no-such-program", {});
    std::printf("missing program %s\n", missing ? "ran" : "reported");
    return *status == 7 && same && !missing ? 0 : 1;
}

bool hidden(const std::string& file) {
    const DWORD attributes = GetFileAttributesW(win::to_wide(file).c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_HIDDEN);
}

int attrib(const std::string& file) {
    auto set = win::run_system_program_without_console("attrib", {"+h", file});
    const bool after_set = hidden(file);
    auto clear = win::run_system_program_without_console("attrib", {"-h", file});
    const bool after_clear = hidden(file);
    std::printf("attrib +h %s, hidden %s\n", set ? "ran" : set.error().c_str(), after_set ? "yes" : "no");
    std::printf("attrib -h %s, hidden %s\n", clear ? "ran" : clear.error().c_str(), after_clear ? "yes" : "no");
    return set && clear && after_set && !after_clear ? 0 : 1;
}

int app_id(const std::string& identity) {
    auto set = win::set_app_user_model_id(identity);
    if (!set) {
        std::printf("error %s\n", set.error().c_str());
        return 1;
    }
    auto got = win::app_user_model_id();
    // Wine accepts the identity but cannot give it back (E_NOTIMPL); Windows can.
    if (!got && got.error().find("0x80004001") != std::string::npos) {
        std::printf("app-id set, reading it back is not implemented here\n");
        return 0;
    }
    std::printf("app-id %s\n", got ? got->c_str() : got.error().c_str());
    return got && *got == identity ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string command = argc > 1 ? argv[1] : "";
    if (command == "disks") return print_disks_from_plain_thread();
    if (command == "disks-in-sta") return print_disks_in(COINIT_APARTMENTTHREADED);
    if (command == "disks-in-mta") return print_disks_in(COINIT_MULTITHREADED);
    if (command == "echo-args" && argc > 2) return echo_arguments(argc, argv);
    if (command == "run-hidden") return run_hidden();
    if (command == "attrib" && argc > 2) return attrib(argv[2]);
    if (command == "app-id" && argc > 2) return app_id(argv[2]);
    std::fprintf(stderr, "usage: probe disks|disks-in-sta|disks-in-mta|run-hidden|attrib FILE|app-id ID\n");
    return 2;
}
