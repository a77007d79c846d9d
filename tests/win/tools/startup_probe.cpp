// Starts a program and prints the milliseconds until a visible top-level window of a class shows,
// then ends the program. For the start-up measurement (bench/startup), run by hand.
//
//   startup_probe PROGRAM CLASS [TIMEOUT_MS]
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>

// Measures by polling: the clock starts just before CreateProcessA, so process creation counts,
// and the loop looks for the window until it is visible, the program ends or the time runs out.
// The exit code is 0 with a time printed, 1 for a failed measurement and 2 for missing arguments.
int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: startup_probe PROGRAM CLASS [TIMEOUT_MS]\n");
        return 2;
    }
    const double timeoutMs = argc > 3 ? std::atof(argv[3]) : 30000;
    // The quotes keep a program path with spaces in one piece.
    std::string commandLine = std::string("\"") + argv[1] + "\"";
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    LARGE_INTEGER frequency, started, now;
    QueryPerformanceFrequency(&frequency);
    QueryPerformanceCounter(&started);
    if (!CreateProcessA(nullptr, commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process)) {
        std::fprintf(stderr, "cannot start %s (error %lu)\n", argv[1], GetLastError());
        return 1;
    }
    auto elapsedMs = [&] {
        QueryPerformanceCounter(&now);
        return double(now.QuadPart - started.QuadPart) * 1000.0 / double(frequency.QuadPart);
    };
    int result = 1;
    for (;;) {
        HWND window = FindWindowA(argv[2], nullptr);
        if (window && IsWindowVisible(window)) {
            std::printf("%.1f\n", elapsedMs());
            result = 0;
            break;
        }
        // This wait also paces the loop, at about one millisecond or more between looks.
        if (WaitForSingleObject(process.hProcess, 1) == WAIT_OBJECT_0) {
            std::fprintf(stderr, "%s ended before its window showed\n", argv[1]);
            break;
        }
        if (elapsedMs() > timeoutMs) {
            std::fprintf(stderr, "no window of class %s within %.0f ms\n", argv[2], timeoutMs);
            break;
        }
    }
    // Reached from each way out of the loop, so the program does not outlive the measurement.
    TerminateProcess(process.hProcess, 0);
    WaitForSingleObject(process.hProcess, 5000);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return result;
}
