// The port-8291 service: telemetry document and terminal websocket.
#include <sys/socket.h>

#include "server_internal.h"
#include "websocket.h"

namespace {

// Serves one request on the telemetry port: either the telemetry document or a websocket that
// becomes a terminal. serveTelemetryPort chooses by exchange.key; for "ws", checkUpgrade must
// accept the request before anything is written. Ordinary answers leave through sendWithFaults,
// while an accepted upgrade writes to the stream directly and sets the status itself. The model is
// shared with other requests, so each use of it takes modelLock for that call alone.
HttpResponse failure(int status, std::string_view message) {
    return HttpResponse{status, "application/json", {}, errorJson(message)};
}

// Checks the upgrade request; on success fills the 101 answer.
bool checkUpgrade(SimServer& server, const HttpRequest& request, HttpResponse& answer) {
    if (request.method != "GET") {
        answer = failure(405, "Method not allowed");
        return false;
    }
    // Sign-in is checked before the upgrade headers, so a request lacking both gets 401, not 400.
    // Bearer or cookie alone is enough.
    if (!requestHasLiveToken(server, request)) {
        answer = failure(401, "Authentication required");
        return false;
    }
    const std::string* upgrade = findHeader(request.headers, "Upgrade");
    const std::string* connection = findHeader(request.headers, "Connection");
    const std::string* key = findHeader(request.headers, "Sec-WebSocket-Key");
    const std::string* version = findHeader(request.headers, "Sec-WebSocket-Version");
    // The null tests stand before each dereference because these headers may be absent.
    if (request.version != "HTTP/1.1" || !upgrade || !headerHasToken(*upgrade, "websocket") || !connection ||
        !headerHasToken(*connection, "Upgrade") || !key || !isValidWebsocketKey(*key)) {
        answer = failure(400, "Websocket upgrade required");
        return false;
    }
    if (!version || *version != "13") {
        answer = failure(426, "Unsupported websocket version");
        // The extra header tells the client which version to retry with.
        answer.extraHeaders.emplace_back("Sec-WebSocket-Version", "13");
        return false;
    }
    answer = HttpResponse{101, "", {}, ""};
    answer.extraHeaders = {
        {"Upgrade", "websocket"}, {"Connection", "Upgrade"}, {"Sec-WebSocket-Accept", websocketAccept(*key)}};
    return true;
}

// frames one-byte text frames, the letters a to z over and over, written in
// large batches so that they arrive as fast as the peer reads.
bool sendFrameFlood(Stream& stream, long frames) {
    // Counted in frames: a one-byte server frame takes 3 bytes, 2 of header and 1 of text, so a
    // batch is 60000 bytes. 45000 frames go out as 20000, 20000 and a last 5000.
    constexpr size_t kBatch = 20000;
    std::string batch;
    batch.reserve(kBatch * 3);
    for (long i = 0; i < frames; ++i) {
        batch += encodeServerFrame(kWsText, std::string_view(&"abcdefghijklmnopqrstuvwxyz"[i % 26], 1));
        if (batch.size() >= kBatch * 3 || i + 1 == frames) {
            if (!stream.writeAll(batch)) return false;
            batch.clear();
        }
    }
    return true;
}

std::string switchingProtocols(const HttpResponse& answer) {
    std::string head = "HTTP/1.1 101 Switching Protocols\r\n";
    for (const auto& [name, value] : answer.extraHeaders) head += name + ": " + value + "\r\n";
    return head + "\r\n";
}

void serveWebsocket(SimServer& server, Stream& stream, Exchange& exchange, const FaultPlan& plan) {
    HttpResponse answer;
    if (!checkUpgrade(server, exchange.request, answer)) {
        sendWithFaults(server, stream, exchange, answer, plan);
        return;
    }
    // If this write fails, status stays 0, which the log reads as nothing sent.
    if (!stream.writeAll(switchingProtocols(answer))) return;
    exchange.status = 101;
    // The faults are tried in order: a close wins over an oversized frame, and both end the
    // connection before any flood or terminal.
    if (plan.wsClose) {
        stream.writeAll(encodeCloseFrame(1000));
        return;
    }
    // 0x81 is a final text frame and 127 announces a 64-bit length; its eight bytes make 0x400000,
    // or 4194304, while 9 bytes follow.
    if (plan.wsOversized) {
        // Claims 4 MiB, more than any client frame limit; only a few bytes follow.
        std::string frame = {static_cast<char>(0x81), 127, 0, 0, 0, 0, 0, 0x40, 0, 0};
        frame += "oversized";
        stream.writeAll(frame);
        return;
    }
    if (plan.wsFloodFrames > 0 && !sendFrameFlood(stream, plan.wsFloodFrames)) return;
    // A zero timeval means no receive timeout.
    struct timeval none = {0, 0};  // a terminal may sit idle for long
    setsockopt(stream.socket(), SOL_SOCKET, SO_RCVTIMEO, &none, sizeof none);
    ShellHooks hooks;
    // Locking per command, not per session, lets other requests reach the model while a terminal
    // stays open.
    hooks.run = [&server](const std::string& line) {
        std::lock_guard<std::mutex> guard(server.modelLock);
        return consoleCommand(*server.model, line);
    };
    hooks.prompt = [&server] {
        std::lock_guard<std::mutex> guard(server.modelLock);
        return consolePrompt(*server.model);
    };
    try {
        runTerminalSession(stream, hooks);
    } catch (const std::exception&) {
        // 1011 tells the client that the server failed, unlike the normal 1000 above.
        stream.writeAll(encodeCloseFrame(1011));
    }
}

}  // namespace

void serveTelemetryPort(SimServer& server, Stream& stream, Exchange& exchange, const FaultPlan& plan) {
    const HttpRequest& request = exchange.request;
    if (exchange.key == "ws") {
        serveWebsocket(server, stream, exchange, plan);
        return;
    }
    HttpResponse response;
    if (exchange.key != "telemetry") {
        response = failure(404, "Not found");
    } else if (request.method != "GET") {
        response = failure(405, "Method not allowed");
    } else {
        double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - server.started).count();
        try {
            // The lock ends with this block, before the answer is sent, so a slow reader does not
            // hold up the model.
            std::lock_guard<std::mutex> guard(server.modelLock);
            response.body = telemetryJson(*server.model, seconds);
        } catch (const std::exception&) {
            response = failure(500, "Internal error");
        }
    }
    sendWithFaults(server, stream, exchange, response, plan);
}
