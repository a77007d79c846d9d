/*
 * Runs the system curl.exe as a child process for one HTTPS request and collects its output
 * through a pipe. The configuration, token included, goes through the child's standard input, and
 * closing that pipe tells curl the text is complete. The reading loop then polls the output, so
 * that an abandoned request can end curl early. An answer counts only when the whole configuration
 * was written and curl exited with 0; otherwise the caller gets an empty string and an error code.
 */
#include "net/curl_transport_win32.h"

#include <windows.h>

#include <memory>
#include <string>

#include "app/handle_win32.h"
#include "net/answer_buffer.h"
#include "net/curl_config.h"
#include "net/pin.h"
#include "net/secure_wipe.h"
#include "net/transport.h"

namespace {

// Set only by the Windows tests, which start a stand-in program.
std::wstring curlProgramOverride;

// The list lives inside storage, so it is deleted in the destructor's body, before the member's
// memory is freed. It stays null until initialization succeeds, as an uninitialized list must not
// be deleted.
struct AttributeList {
    std::unique_ptr<unsigned char[]> storage;
    LPPROC_THREAD_ATTRIBUTE_LIST list = nullptr;
    ~AttributeList() {
        if (list) DeleteProcThreadAttributeList(list);
    }
};

// The first initializing call only reports the needed size, so its failure is expected. The list
// refers to the handles array rather than copying it: the array must outlive the list.
bool initAttributeList(AttributeList& attributes, HANDLE* handles, size_t count) {
    SIZE_T size = 0;
    InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
    if (size == 0) return false;
    attributes.storage = std::make_unique<unsigned char[]>(size);
    auto list = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(attributes.storage.get());
    if (!InitializeProcThreadAttributeList(list, 1, 0, &size)) return false;
    attributes.list = list;
    return UpdateProcThreadAttribute(list, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, handles, count * sizeof(HANDLE),
                                     nullptr, nullptr) != FALSE;
}

bool createInheritablePipe(KernelHandle& readEnd, KernelHandle& writeEnd) {
    SECURITY_ATTRIBUTES security{};
    security.nLength = sizeof(security);
    security.bInheritHandle = TRUE;
    return CreatePipe(readEnd.put(), writeEnd.put(), &security, 0) != FALSE;
}

}  // namespace

void setCurlProgramForTesting(const std::wstring& path) { curlProgramOverride = path; }

std::string curlExchange(const std::string& url, const HttpRequest& request, uint32_t* error) {
    uint32_t status = PINNED_TRANSPORT_UNAVAILABLE;
    auto finish = [&](uint32_t code) {
        if (error) *error = code;
        return std::string();
    };
    if (error) *error = status;
    // Pin and scheme are checked before any process starts; the error is already set to
    // PINNED_TRANSPORT_UNAVAILABLE.
    if (!isValidPin(request.pinnedKey) || url.compare(0, 8, "https://") != 0) return finish(status);

    wchar_t systemDir[MAX_PATH];
    UINT dirLength = GetSystemDirectoryW(systemDir, MAX_PATH);
    // A result of MAX_PATH or more is the size that would have been needed, not a path in the
    // buffer.
    if (dirLength < 1 || dirLength >= MAX_PATH) return finish(status);
    std::wstring program =
        curlProgramOverride.empty() ? std::wstring(systemDir, dirLength) + L"\\curl.exe" : curlProgramOverride;
    // --disable comes first because curl honours it only there; it skips the user's own curl
    // configuration file. "--config -" reads options from standard input, which keeps the token
    // off the command line.
    std::wstring commandLine = L"\"" + program + L"\" --disable --config -";

    KernelHandle inRead, inWrite, outRead, outWrite;
    if (!createInheritablePipe(inRead, inWrite) || !createInheritablePipe(outRead, outWrite)) return finish(status);
    // Our own ends must not be inherited: a copy of inWrite inside curl would keep its standard
    // input from ever reaching the end.
    if (!SetHandleInformation(inWrite.get(), HANDLE_FLAG_INHERIT, 0) ||
        !SetHandleInformation(outRead.get(), HANDLE_FLAG_INHERIT, 0))
        return finish(status);

    // Only these two ends reach curl, even while other threads start processes.
    HANDLE inherited[2] = {inRead.get(), outWrite.get()};
    AttributeList attributes;
    if (!initAttributeList(attributes, inherited, 2)) return finish(status);

    STARTUPINFOEXW startup{};
    startup.StartupInfo.cb = sizeof(startup);
    startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
    startup.StartupInfo.hStdInput = inRead.get();
    startup.StartupInfo.hStdOutput = outWrite.get();
    startup.StartupInfo.hStdError = outWrite.get();
    startup.lpAttributeList = attributes.list;
    PROCESS_INFORMATION info{};
    if (!CreateProcessW(program.c_str(), commandLine.data(), nullptr, nullptr, TRUE,
                        CREATE_NO_WINDOW | EXTENDED_STARTUPINFO_PRESENT, nullptr, systemDir, &startup.StartupInfo,
                        &info))
        return finish(status);
    KernelHandle process(info.hProcess);
    KernelHandle thread(info.hThread);
    // Our copies of curl's ends are closed now. While outWrite stayed open here, the pipe would
    // never report that curl had closed it, and the loop below would not end.
    inRead.reset();
    outWrite.reset();

    std::string config =
        curlConfigText(url, request.pinnedKey, request.verb, request.body, request.token, request.limits);
    DWORD written = 0;
    bool writeGood = WriteFile(inWrite.get(), config.data(), static_cast<DWORD>(config.size()), &written, nullptr) &&
                     written == config.size();
    secureWipe(config);
    inWrite.reset();

    AnswerBuffer answer;
    char chunk[kCurlReadChunk];
    for (;;) {
        // Nobody waits any more: end curl rather than wait for it.
        if (request.abandoned && request.abandoned->load()) {
            TerminateProcess(process.get(), 1);
            return finish(REQUEST_ABANDONED);
        }
        // Peeking does not block, unlike ReadFile on an empty pipe, so the abandon flag is checked
        // between polls.
        DWORD ready = 0;
        if (!PeekNamedPipe(outRead.get(), nullptr, 0, nullptr, &ready, nullptr)) break;  // curl closed its end
        if (ready == 0) {
            // Nothing yet: a short wait keeps the abandon flag looked at.
            WaitForSingleObject(process.get(), kCurlPollMs);
            continue;
        }
        DWORD read = 0;
        if (!ReadFile(outRead.get(), chunk, sizeof(chunk), &read, nullptr) || read == 0) break;
        // Exactly 67108864 bytes still pass; one more ends curl and drops the answer.
        if (answer.size() + read > kCurlOutputCap) {
            TerminateProcess(process.get(), 1);
            return finish(PINNED_REQUEST_FAILED);
        }
        if (!answer.append(chunk, read)) {
            TerminateProcess(process.get(), 1);
            return finish(PINNED_REQUEST_FAILED);
        }
    }
    SecureZeroMemory(chunk, sizeof chunk);

    // Closed output does not mean the process is gone, and its exit code is only final once it is.
    if (WaitForSingleObject(process.get(), kCurlLingerMs) != WAIT_OBJECT_0) {
        TerminateProcess(process.get(), 1);
        return finish(PINNED_REQUEST_FAILED);
    }
    DWORD exitCode = 1;
    if (!GetExitCodeProcess(process.get(), &exitCode)) exitCode = 1;
    // A partly written configuration may lack options and still let curl exit with 0, so writeGood
    // is needed too. In that case curlExitError(0) below yields PINNED_REQUEST_FAILED.
    if (writeGood && exitCode == 0) {
        if (error) *error = 0;
        return answer.take();
    }
    return finish(curlExitError(exitCode));
}

std::string curlRequest(const std::string& url, const std::string& pin, const std::string& verb,
                        const std::string& body, const std::string& token, int timeoutMs, uint32_t* error) {
    HttpRequest request;
    request.pinnedKey = pin;
    request.verb = verb;
    request.body = body;
    request.token = token;
    request.limits = fixedLimits(timeoutMs);
    return curlExchange(url, request, error);
}
