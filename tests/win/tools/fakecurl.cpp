// Stand-in for curl.exe in the Windows tests. Reads its configuration from
// standard input and behaves as TESSALY_FAKECURL_MODE asks:
//   ok (default)  print a sign-in answer, exit 0
//   exit:N        print the answer, exit N
//   linger        print the answer, close the output, stay alive for 20 s
//   size:N        print N bytes, exit 0
//   noread        exit 0 at once without reading the configuration
// With TESSALY_FAKECURL_SAVE=path the configuration is written to path and the
// command line (UTF-8) to path.cmd.
#include <windows.h>

#include <io.h>

#include <cstdlib>
#include <string>

namespace {

constexpr char kAnswer[] = "{\"ok\":true,\"token\":\"fake-token\"}";

std::wstring environment(const wchar_t* name) {
    wchar_t value[1024];
    DWORD length = GetEnvironmentVariableW(name, value, 1024);
    return length > 0 && length < 1024 ? std::wstring(value, length) : std::wstring();
}

std::string readAll(HANDLE handle) {
    std::string text;
    char chunk[4096];
    DWORD read = 0;
    while (ReadFile(handle, chunk, sizeof(chunk), &read, nullptr) && read > 0) text.append(chunk, read);
    return text;
}

bool writeAll(HANDLE handle, const char* data, size_t size) {
    while (size > 0) {
        DWORD written = 0;
        if (!WriteFile(handle, data, static_cast<DWORD>(size), &written, nullptr) || written == 0) return false;
        data += written;
        size -= written;
    }
    return true;
}

void saveFile(const std::wstring& path, const std::string& bytes) {
    HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return;
    writeAll(file, bytes.data(), bytes.size());
    CloseHandle(file);
}

std::string utf8(const wchar_t* text) {
    int length = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    std::string out(length > 0 ? length - 1 : 0, '\0');
    if (length > 1) WideCharToMultiByte(CP_UTF8, 0, text, -1, out.data(), length, nullptr, nullptr);
    return out;
}

}  // namespace

int main() {
    const std::wstring mode = environment(L"TESSALY_FAKECURL_MODE");
    if (mode == L"noread") return 0;

    HANDLE in = GetStdHandle(STD_INPUT_HANDLE);
    HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
    const std::string config = readAll(in);
    const std::wstring save = environment(L"TESSALY_FAKECURL_SAVE");
    if (!save.empty()) {
        saveFile(save, config);
        saveFile(save + L".cmd", utf8(GetCommandLineW()));
    }

    if (mode.rfind(L"size:", 0) == 0) {
        unsigned long long remaining = std::wcstoull(mode.c_str() + 5, nullptr, 10);
        std::string block(65536, 'x');
        while (remaining > 0) {
            size_t n = remaining < block.size() ? static_cast<size_t>(remaining) : block.size();
            if (!writeAll(out, block.data(), n)) return 3;
            remaining -= n;
        }
        return 0;
    }

    writeAll(out, kAnswer, sizeof(kAnswer) - 1);
    if (mode == L"linger") {
        HANDLE err = GetStdHandle(STD_ERROR_HANDLE);
        CloseHandle(out);
        if (err != out) CloseHandle(err);
        // The C runtime may hold copies of the standard handles of its own.
        _close(1);
        _close(2);
        Sleep(20000);
        return 0;
    }
    if (mode.rfind(L"exit:", 0) == 0) return static_cast<int>(std::wcstoul(mode.c_str() + 5, nullptr, 10));
    return 0;
}
