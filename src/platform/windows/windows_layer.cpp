/*
 * Lists logical disks through WMI, starts programs without a console window, and sets or reads the
 * process's application identity. A disk query starts in query_logical_disks, which obtains the
 * function table, enters a COM apartment and lets query_disks connect, query and collect. Small
 * owning wrappers release interfaces, strings and variants at the end of their scope, so early
 * error returns need no cleanup of their own. Text is UTF-8 towards callers and UTF-16 towards
 * Windows, converted by to_wide and to_utf8. The function table and shell32 are loaded once and
 * kept.
 */
#include "platform/windows/windows_layer.h"

#ifdef _WIN32

#include <cstdio>

#include <windows.h>
#include <objbase.h>
#include <oleauto.h>
#include <wbemcli.h>

#include "platform/command_line.h"

namespace lumen::platform::windows {

namespace {

// Named here rather than taken from wbemuuid, so that nothing of WMI is
// linked into the program: it is all loaded at the first query.
constexpr CLSID CLSID_WBEM_LOCATOR = {0x4590f811, 0x1d3a, 0x11d0, {0x89, 0x1f, 0x00, 0xaa, 0x00, 0x4b, 0x2e, 0x24}};
constexpr IID IID_WBEM_LOCATOR = {0xdc12a687, 0x737f, 0x11cf, {0x88, 0x4d, 0x00, 0xaa, 0x00, 0x4b, 0x2e, 0x24}};

// Eight digits with leading zeros, so E_ACCESSDENIED gives "0x80070005": ten characters and a NUL,
// which fit the buffer of 16.
std::string hresult_text(HRESULT hr) {
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "0x%08lX", static_cast<unsigned long>(hr));
    return buffer;
}

// Takes the code as an argument because later system calls may overwrite the thread's last error.
// Without a system message for the code the result is just "error 2"; with one, the message
// follows in brackets.
std::string last_error_text(DWORD code) {
    wchar_t* text = nullptr;
    // With ALLOCATE_BUFFER the system allocates the text and stores its address in `text`, hence
    // the cast; LocalFree below gives it back. IGNORE_INSERTS leaves placeholders such as %1
    // alone, since no arguments are passed for them.
    const DWORD length =
        FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                       nullptr, code, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    std::string description = "error " + std::to_string(code);
    if (length > 0 && text) {
        std::wstring message(text, length);
        // System messages usually end in a line break, which would split the bracketed text.
        while (!message.empty() && (message.back() == L'\n' || message.back() == L'\r' || message.back() == L' ')) {
            message.pop_back();
        }
        description += " (" + to_utf8(message) + ")";
    }
    if (text) LocalFree(text);
    return description;
}

template <class Function>
Function find_function(HMODULE library, const char* name) {
    // Through void (*)(), which every function pointer may be cast to and back.
    return reinterpret_cast<Function>(reinterpret_cast<void (*)()>(GetProcAddress(library, name)));
}

// The COM and automation functions that the WMI query needs, loaded once.
struct ComLibrary {
    decltype(&CoInitializeEx) initialize = nullptr;
    decltype(&CoUninitialize) uninitialize = nullptr;
    decltype(&CoCreateInstance) create_instance = nullptr;
    decltype(&CoSetProxyBlanket) set_proxy_blanket = nullptr;
    decltype(&CoTaskMemFree) task_mem_free = nullptr;
    decltype(&SysAllocString) alloc_string = nullptr;
    decltype(&SysFreeString) free_string = nullptr;
    decltype(&SysStringLen) string_length = nullptr;
    decltype(&VariantInit) variant_init = nullptr;
    decltype(&VariantClear) variant_clear = nullptr;
    std::string error;  // empty when everything was found
};

// The static local is filled once, even when several threads arrive together. A failure is kept
// too: later calls return the same error and do not try again. The two libraries are never freed
// on success, so the pointers stay valid until the process ends.
const ComLibrary& com_library() {
    static const ComLibrary library = [] {
        ComLibrary l;
        HMODULE ole32 = LoadLibraryW(L"ole32.dll");
        HMODULE oleaut32 = LoadLibraryW(L"oleaut32.dll");
        if (!ole32 || !oleaut32) {
            l.error = "cannot load " + std::string(!ole32 ? "ole32.dll" : "oleaut32.dll") + ": " +
                      last_error_text(GetLastError());
            return l;
        }
        l.initialize = find_function<decltype(l.initialize)>(ole32, "CoInitializeEx");
        l.uninitialize = find_function<decltype(l.uninitialize)>(ole32, "CoUninitialize");
        l.create_instance = find_function<decltype(l.create_instance)>(ole32, "CoCreateInstance");
        l.set_proxy_blanket = find_function<decltype(l.set_proxy_blanket)>(ole32, "CoSetProxyBlanket");
        l.task_mem_free = find_function<decltype(l.task_mem_free)>(ole32, "CoTaskMemFree");
        l.alloc_string = find_function<decltype(l.alloc_string)>(oleaut32, "SysAllocString");
        l.free_string = find_function<decltype(l.free_string)>(oleaut32, "SysFreeString");
        l.string_length = find_function<decltype(l.string_length)>(oleaut32, "SysStringLen");
        l.variant_init = find_function<decltype(l.variant_init)>(oleaut32, "VariantInit");
        l.variant_clear = find_function<decltype(l.variant_clear)>(oleaut32, "VariantClear");
        // One missing function fails the whole table, so code that has seen an empty `error` may
        // call any pointer without checking it.
        if (!l.initialize || !l.uninitialize || !l.create_instance || !l.set_proxy_blanket || !l.task_mem_free ||
            !l.alloc_string || !l.free_string || !l.string_length || !l.variant_init || !l.variant_clear) {
            l.error = "ole32.dll or oleaut32.dll lacks a function that the WMI query needs";
        }
        return l;
    }();
    return library;
}

template <class Interface>
class ComPtr {
public:
    ComPtr() = default;
    // Takes over the caller's reference: no AddRef here, one Release in the destructor.
    explicit ComPtr(Interface* p) : p_(p) {}
    ~ComPtr() {
        if (p_) p_->Release();
    }
    ComPtr(const ComPtr&) = delete;
    ComPtr& operator=(const ComPtr&) = delete;
    // For calls that return an interface through a pointer. It does not release what is already
    // held, so pass it only while the pointer is empty.
    Interface** out() { return &p_; }
    Interface* get() const { return p_; }
    Interface* operator->() const { return p_; }

private:
    Interface* p_ = nullptr;
};

// Owns a BSTR, the length-prefixed string type that automation calls expect in place of a plain
// wide pointer. It keeps a reference to the function table, which must outlive it.
class Bstr {
public:
    Bstr(const ComLibrary& com, const wchar_t* text) : com_(com), s_(com.alloc_string(text)) {}
    ~Bstr() {
        if (s_) com_.free_string(s_);
    }
    Bstr(const Bstr&) = delete;
    Bstr& operator=(const Bstr&) = delete;
    BSTR get() const { return s_; }

private:
    const ComLibrary& com_;
    BSTR s_;
};

class Variant {
public:
    // The variant must be initialised before a call fills it or VariantClear sees it, as clearing
    // acts on the type tag stored inside.
    explicit Variant(const ComLibrary& com) : com_(com) { com_.variant_init(&v_); }
    ~Variant() { com_.variant_clear(&v_); }
    Variant(const Variant&) = delete;
    Variant& operator=(const Variant&) = delete;
    VARIANT* get() { return &v_; }
    // The text it holds, or nothing when it holds no text (VT_NULL for a disk without a label).
    std::optional<std::string> text() const {
        if (v_.vt != VT_BSTR || !v_.bstrVal) return std::nullopt;
        // The length comes from the BSTR's own prefix, so the text is not cut at an embedded NUL.
        return to_utf8(std::wstring(v_.bstrVal, com_.string_length(v_.bstrVal)));
    }

private:
    const ComLibrary& com_;
    VARIANT v_;
};

// COM for the calling thread for as long as it lives. A thread that Qt has
// already made a single-threaded apartment answers RPC_E_CHANGED_MODE: COM is
// usable then, and only the code that initialised it may uninitialise it.
class ComApartment {
public:
    // Must be made and destroyed on the same thread, because COM counts initialisations per
    // thread. Check usable() before making COM calls.
    explicit ComApartment(const ComLibrary& com) : com_(com), hr_(com.initialize(nullptr, COINIT_APARTMENTTHREADED)) {}
    ~ComApartment() {
        if (SUCCEEDED(hr_)) com_.uninitialize();  // S_OK and S_FALSE both need balancing
    }
    ComApartment(const ComApartment&) = delete;
    ComApartment& operator=(const ComApartment&) = delete;
    bool usable() const { return SUCCEEDED(hr_) || hr_ == RPC_E_CHANGED_MODE; }
    HRESULT result() const { return hr_; }

private:
    const ComLibrary& com_;
    HRESULT hr_;
};

std::expected<std::vector<LogicalDisk>, std::string> query_disks(const ComLibrary& com) {
    // The wrappers are destroyed in reverse order of declaration, so the enumerator goes before
    // the services and the services before the locator.
    ComPtr<IWbemLocator> locator;
    HRESULT hr = com.create_instance(CLSID_WBEM_LOCATOR, nullptr, CLSCTX_INPROC_SERVER, IID_WBEM_LOCATOR,
                                     reinterpret_cast<void**>(locator.out()));
    if (FAILED(hr)) return std::unexpected("cannot create the WMI locator: HRESULT " + hresult_text(hr));

    ComPtr<IWbemServices> services;
    Bstr name_space(com, L"ROOT\\CIMV2");
    // The null user, password and locale mean the current user's identity and the current locale.
    hr = locator->ConnectServer(name_space.get(), nullptr, nullptr, nullptr, 0, nullptr, nullptr, services.out());
    if (FAILED(hr) || !services.get()) {
        return std::unexpected("cannot connect to WMI (ROOT\\CIMV2): HRESULT " + hresult_text(hr));
    }
    // The proxy acts with the caller's identity. Where WMI runs in the same
    // process there is no proxy to set, so a failure here is not fatal.
    com.set_proxy_blanket(services.get(), RPC_C_AUTHN_WINNT, RPC_C_AUTHZ_NONE, nullptr, RPC_C_AUTHN_LEVEL_CALL,
                          RPC_C_IMP_LEVEL_IMPERSONATE, nullptr, EOAC_NONE);

    ComPtr<IEnumWbemClassObject> enumerator;
    Bstr language(com, L"WQL");
    Bstr query(com, L"SELECT Caption, VolumeName FROM Win32_LogicalDisk");
    // RETURN_IMMEDIATELY lets this call return before the results are there, so a failure of the
    // query may show up only in Next below. FORWARD_ONLY gives an enumerator that cannot be
    // rewound; one pass is all the loop needs.
    hr = services->ExecQuery(language.get(), query.get(), WBEM_FLAG_FORWARD_ONLY | WBEM_FLAG_RETURN_IMMEDIATELY,
                             nullptr, enumerator.out());
    if (FAILED(hr) || !enumerator.get()) {
        return std::unexpected("the WMI query of Win32_LogicalDisk failed: HRESULT " + hresult_text(hr));
    }

    std::vector<LogicalDisk> disks;
    for (;;) {
        IWbemClassObject* next = nullptr;
        ULONG returned = 0;
        hr = enumerator->Next(static_cast<long>(WBEM_INFINITE), 1, &next, &returned);
        // Owned before any check, so the object is released on each way out of this pass.
        ComPtr<IWbemClassObject> object(next);
        // A failure midway drops the disks read so far: the caller gets the full list or an error,
        // not a part that might lack the remote.
        if (FAILED(hr))
            return std::unexpected("reading the logical disks from WMI failed: HRESULT " + hresult_text(hr));
        // The end of the list is a success code with zero objects returned, so FAILED alone would
        // not stop the loop.
        if (returned == 0 || !object.get()) break;

        Variant caption(com);
        Variant volume_name(com);
        hr = object->Get(L"Caption", 0, caption.get(), nullptr, nullptr);
        // Read only if Caption succeeded, so that `hr` keeps the first failure for the message
        // below.
        if (SUCCEEDED(hr)) hr = object->Get(L"VolumeName", 0, volume_name.get(), nullptr, nullptr);
        if (FAILED(hr))
            return std::unexpected("a logical disk from WMI has no Caption or VolumeName: HRESULT " + hresult_text(hr));
        // A missing label stays absent, while a caption without text becomes an empty string.
        disks.push_back({volume_name.text(), caption.text().value_or(std::string())});
    }
    return disks;
}

HMODULE shell32() {
    static const HMODULE library = LoadLibraryW(L"shell32.dll");
    return library;
}

}  // namespace

// Converts in two passes, first for the length and then for the text. As the size is passed
// explicitly, no terminating NUL is counted: the two UTF-8 bytes of "é" give a length of 1. A
// failed conversion gives an empty string, just as empty input does.
std::wstring to_wide(const std::string& text) {
    if (text.empty()) return {};
    const int length = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    if (length <= 0) return {};
    std::wstring wide(static_cast<std::size_t>(length), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(), length);
    return wide;
}

// The reverse of to_wide, with the same two passes and the same empty result on failure. The last
// two arguments must be null for CP_UTF8, or the call fails.
std::string to_utf8(const std::wstring& text) {
    if (text.empty()) return {};
    const int length =
        WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
    if (length <= 0) return {};
    std::string narrow(static_cast<std::size_t>(length), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), narrow.data(), length, nullptr,
                        nullptr);
    return narrow;
}

std::expected<std::vector<LogicalDisk>, std::string> query_logical_disks() {
    const ComLibrary& com = com_library();
    if (!com.error.empty()) return std::unexpected(com.error);
    // Declared after the check of `error`, since its constructor already calls through the table.
    ComApartment apartment(com);
    if (!apartment.usable())
        return std::unexpected("cannot initialise COM: HRESULT " + hresult_text(apartment.result()));
    // Every COM object of the query is released inside query_disks, before the
    // apartment ends.
    return query_disks(com);
}

namespace {

// Runs `command_line` without a console window and waits for it. With an
// application path, CreateProcess runs that file and searches nowhere.
std::expected<int, std::string> run_command_line(const std::string& program, const std::wstring& application,
                                                 std::wstring command_line) {
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    // CreateProcessW may write into the command line, so it gets the function's own copy. A null
    // application makes it take the program from the first word of the command line and search for
    // it.
    if (!CreateProcessW(application.empty() ? nullptr : application.c_str(), command_line.data(), nullptr, nullptr,
                        FALSE, CREATE_NO_WINDOW | CREATE_UNICODE_ENVIRONMENT, nullptr, nullptr, &startup, &process)) {
        return std::unexpected("cannot run " + program + ": " + last_error_text(GetLastError()));
    }
    // Waiting needs only the process handle; closing the thread's handle does not end the thread.
    CloseHandle(process.hThread);
    DWORD exit_code = 0;
    const bool waited = WaitForSingleObject(process.hProcess, INFINITE) == WAIT_OBJECT_0;
    const bool got_status = waited && GetExitCodeProcess(process.hProcess, &exit_code);
    // Saved before CloseHandle, which may change the last error.
    const DWORD error = GetLastError();
    CloseHandle(process.hProcess);
    if (!got_status) return std::unexpected("cannot wait for " + program + ": " + last_error_text(error));
    // Codes above the range of int turn negative: 0xC0000005 becomes -1073741819.
    return static_cast<int>(exit_code);
}

}  // namespace

std::expected<int, std::string> run_without_console(const std::string& program,
                                                    const std::vector<std::string>& arguments) {
    return run_command_line(program, {}, to_wide(windows_command_line(program, arguments)));
}

// The first call gives the size with the NUL, the second the length without it. For
// "C:\Windows\system32" that is 20 and then 19, and the resize drops the spare character. A name
// without a dot gets ".exe", so "attrib" ends as "C:\Windows\system32\attrib.exe".
std::expected<std::string, std::string> system_program_path(const std::string& name) {
    const UINT length = GetSystemDirectoryW(nullptr, 0);  // with the terminating NUL
    if (length == 0) return std::unexpected("cannot find the system folder: " + last_error_text(GetLastError()));
    std::wstring folder(length, L'\0');
    const UINT written = GetSystemDirectoryW(folder.data(), length);
    // A result no smaller than the buffer means that the path did not fit.
    if (written == 0 || written >= length) {
        return std::unexpected("cannot find the system folder: " + last_error_text(GetLastError()));
    }
    folder.resize(written);
    std::string path = to_utf8(folder) + "\\" + name;
    if (name.find('.') == std::string::npos) path += ".exe";
    return path;
}

std::expected<int, std::string> run_system_program_without_console(const std::string& name,
                                                                   const std::vector<std::string>& arguments) {
    auto path = system_program_path(name);
    if (!path) return std::unexpected("cannot run " + name + ": " + path.error());
    // The full path is given twice: as the file to run, which rules out a search, and as the first
    // word of the command line, which the program sees as its own name. Error messages keep the
    // short name.
    return run_command_line(name, to_wide(*path), to_wide(windows_command_line(*path, arguments)));
}

std::expected<void, std::string> set_app_user_model_id(const std::string& identity) {
    using SetId = HRESULT(WINAPI*)(PCWSTR);
    // Looked up at run time, so a missing library or function ends in an error here and does not
    // keep the program from starting.
    const auto set = shell32() ? find_function<SetId>(shell32(), "SetCurrentProcessExplicitAppUserModelID") : nullptr;
    if (!set) return std::unexpected(std::string("shell32.dll lacks SetCurrentProcessExplicitAppUserModelID"));
    const HRESULT hr = set(to_wide(identity).c_str());
    if (FAILED(hr))
        return std::unexpected("SetCurrentProcessExplicitAppUserModelID failed: HRESULT " + hresult_text(hr));
    return {};
}

std::expected<std::string, std::string> app_user_model_id() {
    using GetId = HRESULT(WINAPI*)(PWSTR*);
    const auto get = shell32() ? find_function<GetId>(shell32(), "GetCurrentProcessExplicitAppUserModelID") : nullptr;
    const ComLibrary& com = com_library();
    // The table is needed just for CoTaskMemFree: without it the returned string could not be
    // freed, so the identity is not asked for.
    if (!get || !com.error.empty())
        return std::unexpected(std::string("GetCurrentProcessExplicitAppUserModelID is not available"));
    PWSTR id = nullptr;
    const HRESULT hr = get(&id);
    if (FAILED(hr) || !id)
        return std::unexpected("GetCurrentProcessExplicitAppUserModelID failed: HRESULT " + hresult_text(hr));
    // Copied before the free, because the caller owns the buffer that the function allocated.
    std::string identity = to_utf8(id);
    com.task_mem_free(id);
    return identity;
}

}  // namespace lumen::platform::windows

#endif  // _WIN32
