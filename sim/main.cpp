// tessaly-sim: a stand-in TessalyOS router for demos and tests.
#include <signal.h>

#include <cstdio>

#include "server.h"

// Exits with 2 for a bad command line, 1 when the server can't start, and 0 after help or a stop
// signal.
int main(int argc, char** argv) {
    SimConfig config;
    bool help = false;
    std::string error;
    if (!parseSimCommandLine(argc, argv, config, help, error)) {
        std::fprintf(stderr, "tessaly-sim: %s\n%s", error.c_str(), simUsage());
        return 2;
    }
    if (help) {
        std::fputs(simUsage(), stdout);
        return 0;
    }
    // Block the stop signals before any thread starts so only sigwait sees them.
    sigset_t stopSignals;
    // New threads inherit the signal mask, which is why this stands ahead of startSimServer.
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    SimServerPtr server = startSimServer(config, error);
    if (!server) {
        std::fprintf(stderr, "tessaly-sim: %s\n", error.c_str());
        return 1;
    }
    // A comparison of text: anything starting with "127." passes, but for IPv6 just the short form
    // "::1" does.
    if (config.bindAddress.rfind("127.", 0) != 0 && config.bindAddress != "::1")
        std::fprintf(stderr,
                     "warning: listening on %s, not loopback; the plain-HTTP services carry "
                     "tokens in clear\n",
                     config.bindAddress.c_str());
    SimEndpoints e = simEndpoints(*server);
    // An IPv6 address needs brackets in a URL, or its colons would run into the port: "::1"
    // becomes "[::1]".
    std::string host =
        config.bindAddress.find(':') == std::string::npos ? config.bindAddress : "[" + config.bindAddress + "]";
    if (e.httpsPort) std::printf("HTTPS API:   https://%s:%d/\n", host.c_str(), e.httpsPort);
    if (e.httpPort) std::printf("HTTP API:    http://%s:%d/\n", host.c_str(), e.httpPort);
    if (e.telemetryPort) std::printf("Telemetry:   http://%s:%d/api/telemetry\n", host.c_str(), e.telemetryPort);
    std::printf("Pin:         %s\nCertificate: %s\n", e.pin.c_str(), e.certPath.c_str());
    // Output to a pipe or file is buffered, and without the flush a reader would see nothing while
    // sigwait blocks.
    std::fflush(stdout);

    int signal = 0;
    sigwait(&stopSignals, &signal);
    server.reset();
    return 0;
}
