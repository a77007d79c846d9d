/*
 * Opens up to three listening ports and serves them from one accept thread, which hands each
 * connection to a detached thread of its own. That thread reads one request, asks the fault plan
 * whether to delay, replace or damage the answer, lets the API or telemetry handler work, and logs
 * the exchange. The threads share the SimServer record; connectionLock guards the set of open
 * sockets and the connection count, which shutdown relies on. Startup builds the pieces in order
 * of dependence, and stopServer takes them down, also after a start that failed halfway.
 */
#include "server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <system_error>

#include <openssl/crypto.h>

#include "server_internal.h"

namespace {

// Counts connections of all listeners together; acceptLoop closes further ones at once without an
// answer.
constexpr int kMaxConnections = 256;
constexpr int kIoTimeoutSeconds = 30;

// Owns the socket: destroying the stream closes it, so nobody else may close the descriptor once
// the stream exists.
class PlainStream : public Stream {
public:
    explicit PlainStream(int fd) : Stream(fd) {}
    ~PlainStream() override {
        if (!reset_) {
            // Let the peer read the whole answer before the socket goes away.
            ::shutdown(fd_, SHUT_WR);
            // Closing a TCP socket with unread input can send a reset that destroys the answer
            // still under way, so leftover input is drained first. At most 16 reads of 0.2 seconds
            // each bound the wait to about 3.2 seconds.
            struct timeval tv = {0, 200000};
            setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
            char sink[4096];
            for (int i = 0; i < 16 && ::recv(fd_, sink, sizeof sink, 0) > 0; ++i) {}
        }
        ::close(fd_);
    }
    // Returns 0 when the peer has finished sending, and a negative value on an error or when the
    // receive timeout set in serveConnection runs out.
    long read(char* buffer, size_t size) override {
        for (;;) {
            ssize_t n = ::recv(fd_, buffer, size, 0);
            if (n < 0 && errno == EINTR) continue;
            return static_cast<long>(n);
        }
    }
    // send may take only part of the bytes, so the loop goes on with the rest. A false result can
    // therefore come after some bytes have already gone out.
    bool writeAll(std::string_view bytes) override {
        while (!bytes.empty()) {
            ssize_t n = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) return false;
            bytes.remove_prefix(static_cast<size_t>(n));
        }
        return true;
    }
};

const char* schemeOf(ServiceKind kind) { return kind == ServiceKind::Https ? "https" : "http"; }

std::string randomText(size_t size) {
    std::string bytes(size, '\0');
    if (!randomBytes(bytes.data(), bytes.size()))
        for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>(i * 131 + 17);
    return bytes;
}

const char kHtmlPage[] =
    "<!DOCTYPE html>\n<html><head><title>Router</title></head>\n"
    "<body><h1>Welcome</h1><p>Please sign in to the web interface.</p></body></html>\n";

// Gives the name under which planFaults looks up faults and the log records the action. Paths not
// known here yield an empty key but still go on to the handler.
std::string requestKey(const Listener& listener, const HttpRequest& request) {
    if (listener.kind == ServiceKind::Telemetry) {
        if (request.path == "/api/telemetry") return "telemetry";
        if (request.path == "/api/terminal/ws") return "ws";
        return "";
    }
    if (request.path == "/sim/fault") return "sim/fault";
    if (request.path == "/cgi-bin/tes-quillet-api") return actionOf(request.query);
    return "";
}

// These kinds need nothing from the real answer, so serveConnection skips the handler and the
// request has no effect on the router model. For the kinds that alter a real answer, such as
// Status or Truncate, the handler runs first and its changes stay.
bool replacesAnswer(FaultKind kind) {
    return kind == FaultKind::Redirect || kind == FaultKind::Html || kind == FaultKind::Empty ||
           kind == FaultKind::Garbage || kind == FaultKind::RawGarbage || kind == FaultKind::CommaFlood;
}

// Sleeps in slices of at most 20 ms, so a long delay does not hold up stopServer, which waits for
// this thread.
void sleepUnlessStopping(SimServer& server, long ms) {
    auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!server.stopping && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(std::min<long>(ms, 20)));
}

// Reopens the JSON object and adds a padding member that brings the body to target bytes. With
// {"ok":true} and target 100, the prefix takes 22 bytes and the suffix 2, leaving 76 bytes of
// padding.
void sendHuge(Stream& stream, Exchange& exchange, const HttpResponse& response, long target) {
    std::string prefix = response.body, suffix = "\"}";
    size_t last = prefix.find_last_not_of(" \r\n\t");
    if (last != std::string::npos && prefix[last] == '}') {
        prefix.resize(last);
        size_t inner = prefix.find_last_not_of(" \r\n\t");
        // An object without members must not get a comma before its first one.
        if (inner != std::string::npos && prefix[inner] != '{') prefix += ",";
    } else {
        prefix.assign(1, '{');  // not an object: a plain padded object instead
    }
    prefix += "\"padding\":\"";
    size_t fixed = prefix.size() + suffix.size();
    // The comparison keeps the unsigned subtraction from wrapping when target is smaller than the
    // fixed part; the body is then simply longer than target.
    size_t pad = static_cast<size_t>(target) > fixed ? static_cast<size_t>(target) - fixed : 0;
    // Set before sending, so the log shows the status even when the peer hangs up partway through
    // the body.
    exchange.status = response.status;
    if (!stream.writeAll(responseHead(response.status, response.contentType, fixed + pad, response.extraHeaders) +
                         prefix))
        return;
    // One block is sent repeatedly, so memory use stays at 64 KiB however large the answer is.
    const std::string chunk(64 * 1024, 'x');
    while (pad > 0) {
        size_t n = std::min(pad, chunk.size());
        if (!stream.writeAll(std::string_view(chunk).substr(0, n))) return;
        pad -= n;
    }
    stream.writeAll(suffix);
}

// An answer that starts a route list and then holds only commas: each one is an
// element to a lenient reader. Sent as fast as the peer reads, like any answer.
void sendCommaFlood(Stream& stream, Exchange& exchange, long commas) {
    const std::string prefix = R"({"ok":true,"routes":[)";
    // The announced length covers the prefix and the commas exactly, so the HTTP message is
    // complete although the JSON array in it is never closed.
    size_t left = static_cast<size_t>(commas);
    exchange.status = 200;
    if (!stream.writeAll(responseHead(200, "application/json", prefix.size() + left, {}) + prefix)) return;
    const std::string chunk(64 * 1024, ',');
    while (left > 0) {
        size_t n = std::min(left, chunk.size());
        if (!stream.writeAll(std::string_view(chunk).substr(0, n))) return;
        left -= n;
    }
}

// Runs on the connection's own thread and takes over fd, which acceptLoop has already put into
// server.connections. Each way out must remove it from that set and close it; the caller then
// lowers the connection count.
void serveConnection(SimServer& server, int fd, const Listener& listener, sockaddr_storage peer) {
    const auto connected = std::chrono::system_clock::now();
    // The limit applies to each single receive or send, not to the connection as a whole. It is
    // set before the TLS handshake so that a silent peer cannot hold the thread there.
    struct timeval tv = {kIoTimeoutSeconds, 0};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);

    std::unique_ptr<Stream> stream;
    if (listener.kind == ServiceKind::Https) {
        stream = acceptTls(server.tls, fd);
        if (!stream) {
            {
                // Erase before close: once closed, the number can be given to a new connection,
                // and a late erase would remove that one's entry.
                std::lock_guard<std::mutex> guard(server.connectionLock);
                server.connections.erase(fd);
            }
            ::close(fd);
            return;
        }
    } else {
        stream = std::make_unique<PlainStream>(fd);
    }

    Exchange exchange;
    exchange.listener = &listener;
    exchange.peer = peer;
    exchange.connected = connected;
    HttpReadError readError;
    if (!readRequest(*stream, exchange.request, readError)) {
        // Status 0 means the connection ended with nothing to answer, so it leaves no log line
        // either.
        if (readError.status != 0) {
            exchange.haveRequest = !exchange.request.method.empty();
            exchange.error = readError.message;
            HttpResponse refusal{readError.status, "application/json", {}, errorJson(readError.message)};
            if (sendResponse(*stream, refusal)) exchange.status = refusal.status;
            logExchange(server, exchange);
        }
    } else {
        exchange.haveRequest = true;
        exchange.key = requestKey(listener, exchange.request);
        FaultPlan plan;
        // Requests for /sim/fault skip the plan, so no delay or fault can hit them.
        if (exchange.key != "sim/fault") plan = planFaults(server.faults, exchange.key);
        if (plan.delayMs > 0) sleepUnlessStopping(server, plan.delayMs);
        if (plan.hasAnswer && plan.answer.kind == FaultKind::Drop) {
            // read, then close without a byte of answer
        } else if (plan.hasAnswer && replacesAnswer(plan.answer.kind)) {
            // The handler has not run, so an empty response stands in; the kinds chosen here do
            // not read it.
            sendWithFaults(server, *stream, exchange, HttpResponse{}, plan);
        } else if (listener.kind == ServiceKind::Telemetry) {
            serveTelemetryPort(server, *stream, exchange, plan);
        } else {
            HttpResponse response = handleApiRequest(server, exchange);
            // Taken after the handler and before sending, so a slow reader does not shift the
            // logged time of the answer.
            exchange.answering = std::chrono::system_clock::now();
            sendWithFaults(server, *stream, exchange, response, plan);
        }
        logExchange(server, exchange);
    }
    // Has to come after logExchange, which still reads the body through a pointer. OPENSSL_cleanse
    // is used because a plain fill before destruction could be optimised away.
    OPENSSL_cleanse(exchange.request.body.data(), exchange.request.body.size());
    {
        std::lock_guard<std::mutex> guard(server.connectionLock);
        server.connections.erase(fd);
    }
    // Closes the socket here, before the thread lowers connectionCount; stopServer frees the TLS
    // context once that count is zero, so no stream may outlive this point.
    stream.reset();
}

void acceptLoop(SimServer& server) {
    std::vector<pollfd> fds;
    // Entry 0 is the wake pipe, and entry i belongs to listeners[i - 1]. The list is built once,
    // so the listeners must be complete before this thread starts.
    fds.push_back({server.wakePipe[0], POLLIN, 0});
    for (const Listener& l : server.listeners) fds.push_back({l.socket, POLLIN, 0});
    while (!server.stopping) {
        if (::poll(fds.data(), fds.size(), -1) < 0) {
            if (errno == EINTR) continue;
            break;
        }
        if (fds[0].revents) break;
        for (size_t i = 1; i < fds.size(); ++i) {
            if (!(fds[i].revents & POLLIN)) continue;
            sockaddr_storage peer{};
            socklen_t peerLength = sizeof peer;
            int fd = ::accept4(fds[i].fd, reinterpret_cast<sockaddr*>(&peer), &peerLength, SOCK_CLOEXEC);
            if (fd < 0) continue;
            {
                std::lock_guard<std::mutex> guard(server.connectionLock);
                // The count and the set change under one lock and before the thread starts, so
                // stopServer cannot miss a connection that is just beginning.
                if (server.connectionCount >= kMaxConnections) {
                    ::close(fd);
                    continue;
                }
                ++server.connectionCount;
                server.connections.insert(fd);
            }
            const Listener& listener = server.listeners[i - 1];
            try {
                // fd and peer are copied because they end with this round of the loop. The server
                // and listener are references, valid because stopServer keeps both until the count
                // reaches zero.
                std::thread([&server, fd, &listener, peer] {
                    serveConnection(server, fd, listener, peer);
                    std::lock_guard<std::mutex> guard(server.connectionLock);
                    --server.connectionCount;
                    // Notifying while the lock is held keeps stopServer from waking up and
                    // deleting the server before notify_all has returned.
                    server.connectionsDone.notify_all();
                }).detach();
            } catch (const std::system_error&) {
                // The thread could not be created, so its entry, count and socket are given back
                // here and the loop carries on with other connections.
                std::lock_guard<std::mutex> guard(server.connectionLock);
                server.connections.erase(fd);
                --server.connectionCount;
                ::close(fd);
            }
        }
    }
}

// Takes numeric addresses only, so no name lookup happens. The listener record is filled in only
// on success, and from then on its socket must be closed by the owner of the record.
bool openListener(const std::string& address, int port, ServiceKind kind, Listener& listener, std::string& error) {
    sockaddr_storage storage{};
    socklen_t length = 0;
    auto* v4 = reinterpret_cast<sockaddr_in*>(&storage);
    auto* v6 = reinterpret_cast<sockaddr_in6*>(&storage);
    if (inet_pton(AF_INET, address.c_str(), &v4->sin_addr) == 1) {
        v4->sin_family = AF_INET;
        v4->sin_port = htons(static_cast<uint16_t>(port));
        length = sizeof *v4;
    } else if (inet_pton(AF_INET6, address.c_str(), &v6->sin6_addr) == 1) {
        v6->sin6_family = AF_INET6;
        v6->sin6_port = htons(static_cast<uint16_t>(port));
        length = sizeof *v6;
    } else {
        error = "--bind needs a numeric IPv4 or IPv6 address: " + address;
        return false;
    }
    int s = ::socket(storage.ss_family, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (s < 0) {
        error = "cannot create a socket";
        return false;
    }
    int on = 1;
    // Lets a restarted simulator bind the same port while old connections on it are still in
    // TIME_WAIT.
    setsockopt(s, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    if (::bind(s, reinterpret_cast<sockaddr*>(&storage), length) != 0 || ::listen(s, 64) != 0) {
        // The message is built before close, which could overwrite errno.
        error = "cannot listen on " + address + " port " + std::to_string(port) + ": " + std::strerror(errno);
        ::close(s);
        return false;
    }
    socklen_t actualLength = sizeof storage;
    // With port 0 the system picks a free port, so the real number has to be read back from the
    // socket.
    getsockname(s, reinterpret_cast<sockaddr*>(&storage), &actualLength);
    listener.socket = s;
    listener.port = ntohs(storage.ss_family == AF_INET ? v4->sin_port : v6->sin6_port);
    listener.kind = kind;
    return true;
}

int portOf(const SimServer& server, ServiceKind kind) {
    for (const Listener& l : server.listeners)
        if (l.kind == kind) return l.port;
    // 0 stands for a service that is switched off, since a bound listener has a real port.
    return 0;
}

// Writes a temporary file and renames it, so a program waiting for the ready file never finds it
// half written. The result of fclose counts too, because buffered text may fail to reach the disk
// only then.
bool writeReadyFile(const SimServer& server, std::string& error) {
    const std::string& path = server.config.readyFile;
    std::string temp = path + ".tmp";
    FILE* f = std::fopen(temp.c_str(), "w");
    if (!f) {
        error = "cannot write the ready file " + path;
        return false;
    }
    int httpsPort = portOf(server, ServiceKind::Https);
    // An IPv6 address needs brackets in a URL: ::1 becomes [::1], so that its colons do not run
    // into the port.
    std::string host = server.config.bindAddress.find(':') == std::string::npos ? server.config.bindAddress
                                                                                : "[" + server.config.bindAddress + "]";
    std::fprintf(f,
                 "ready\nhttps_port=%d\nhttp_port=%d\ntelemetry_port=%d\npin=%s\ncert=%s\nurl=https://%s:%d/\npid=%d\n",
                 httpsPort, portOf(server, ServiceKind::Http), portOf(server, ServiceKind::Telemetry),
                 server.identity.pin.c_str(), server.identity.certPath.c_str(), host.c_str(), httpsPort,
                 static_cast<int>(::getpid()));
    bool ok = std::fclose(f) == 0 && std::rename(temp.c_str(), path.c_str()) == 0;
    if (!ok) error = "cannot write the ready file " + path;
    return ok;
}

// Serves as the deleter of SimServerPtr and also runs when startSimServer gives up early, hence
// the checks for parts that were never set up. The order matters: stop accepting, end the
// connections, then free what they use.
void stopServer(SimServer* server) {
    if (!server) return;
    server->stopping = true;
    if (server->wakePipe[1] >= 0) {
        char byte = 1;
        // The flag alone would not wake poll, which waits without a timeout; the byte in the pipe
        // does.
        [[maybe_unused]] ssize_t n = ::write(server->wakePipe[1], &byte, 1);
    }
    // After the join no new connection can appear, so the count below can only fall.
    if (server->acceptThread.joinable()) server->acceptThread.join();
    // Connection threads still read their listener's record: keep it until they end.
    for (Listener& l : server->listeners) ::close(l.socket);
    {
        std::unique_lock<std::mutex> guard(server->connectionLock);
        // Shutdown makes blocked reads and writes return, but the descriptor stays open: its own
        // thread still closes it. Waiting releases the lock, which those threads need to sign off.
        for (int fd : server->connections) ::shutdown(fd, SHUT_RDWR);
        server->connectionsDone.wait(guard, [server] { return server->connectionCount == 0; });
    }
    server->listeners.clear();
    if (server->announcing) stopAnnouncer(server->announcer);
    if (server->logging) closeRequestLog(server->log);
    for (int fd : server->wakePipe)
        if (fd >= 0) ::close(fd);
    if (server->tls) freeServerContext(server->tls);
    delete server;
}

}  // namespace

// Sends the response as the plan demands. exchange.status is what the log will show; it is mostly
// set only after the sending succeeded, so a failed send keeps its earlier value.
void sendWithFaults(SimServer& server, Stream& stream, Exchange& exchange, const HttpResponse& response,
                    const FaultPlan& plan) {
    (void)server;
    if (!plan.hasAnswer) {
        if (sendResponse(stream, response)) exchange.status = response.status;
        return;
    }
    HttpResponse changed;
    switch (plan.answer.kind) {
        case FaultKind::Status:
            // Only the status code changes; the body still holds the handler's real answer.
            changed = response;
            changed.status = static_cast<int>(plan.answer.value);
            break;
        case FaultKind::Redirect:
            changed.status = 302;
            changed.contentType.clear();
            changed.extraHeaders.emplace_back("Location", "http://127.0.0.1:1/");
            break;
        case FaultKind::Html:
            changed.contentType = "text/html; charset=utf-8";
            changed.body = kHtmlPage;
            break;
        case FaultKind::Empty: break;
        case FaultKind::Garbage: changed.body = randomText(static_cast<size_t>(plan.answer.value)); break;
        case FaultKind::RawGarbage:
            // These bytes go out without any HTTP head, so there is no status to record.
            stream.writeAll(randomText(static_cast<size_t>(plan.answer.value)));
            stream.abortWithReset();
            return;
        case FaultKind::Truncate: {
            // Announces at least 1024 bytes more than the body has and sends half of it: a body of
            // 100 bytes claims 1124 and delivers 50. The peer is still waiting for the rest when
            // the reset arrives.
            size_t claimed = response.body.size() + std::max<size_t>(response.body.size(), 1024);
            std::string bytes = responseHead(response.status, response.contentType, claimed, response.extraHeaders);
            bytes += response.body.substr(0, response.body.size() / 2);
            if (stream.writeAll(bytes)) exchange.status = response.status;
            stream.abortWithReset();
            return;
        }
        case FaultKind::ChunkedCut: {
            // A chunked answer whose one chunk announces the whole body, cut in its middle by an orderly close.
            std::string head = responseHead(response.status, response.contentType, 0, response.extraHeaders);
            // 19 is the length of the text searched for. This relies on responseHead writing that
            // line exactly so for length 0; otherwise find returns npos and replace throws.
            head.replace(head.find("Content-Length: 0\r\n"), 19, "Transfer-Encoding: chunked\r\n");
            char size[24];
            // Chunk sizes are hexadecimal: a body of 300 bytes is announced as 12c.
            std::snprintf(size, sizeof size, "%zx\r\n", response.body.size());
            if (stream.writeAll(head + size + response.body.substr(0, response.body.size() / 2)))
                exchange.status = response.status;
            return;
        }
        case FaultKind::Huge: sendHuge(stream, exchange, response, plan.answer.value); return;
        case FaultKind::CommaFlood: sendCommaFlood(stream, exchange, plan.answer.value); return;
        default: changed = response;
    }
    if (sendResponse(stream, changed)) exchange.status = changed.status;
}

// Call it once the answer is finished, since it records the final status. The entry only points to
// the request body, so the body must stay intact until this returns.
void logExchange(SimServer& server, const Exchange& exchange) {
    if (!server.logging) return;
    RequestLogEntry entry;
    entry.port = exchange.listener->port;
    entry.scheme = schemeOf(exchange.listener->kind);
    entry.method = exchange.request.method;
    entry.path = exchange.request.target;
    entry.action = exchange.key;
    entry.status = exchange.status;
    for (const auto& header : exchange.request.headers) entry.headerNames.push_back(header.first);
    if (exchange.haveRequest) entry.body = &exchange.request.body;
    entry.error = exchange.error;
    entry.connected = exchange.connected;
    entry.answering = exchange.answering;
    std::vector<std::string> tokens;
    {
        // Copies the tokens so that the lock is not held while the line is formatted and written.
        std::lock_guard<std::mutex> guard(server.tokenLock);
        tokens.assign(server.tokenOrder.begin(), server.tokenOrder.end());
    }
    auto isToken = [&](const std::string& text) { return isLiveToken(server, text); };
    writeLogLine(server.log, formatLogLine(entry, isToken, tokens));
}

SimServerPtr startSimServer(const SimConfig& config, std::string& error) {
    ::signal(SIGPIPE, SIG_IGN);
    // From here on each early return destroys this pointer and so runs stopServer on whatever has
    // been set up; the error paths need no cleanup of their own.
    SimServerPtr server(new SimServer, stopServer);
    server->config = config;
    server->started = std::chrono::steady_clock::now();
    if (config.users.empty()) {
        error = "no users: give --users-file or --user";
        return {nullptr, stopServer};
    }
    for (const std::string& text : config.faults) {
        Fault fault;
        if (!parseFault(text, fault, error)) return {nullptr, stopServer};
        addFault(server->faults, std::move(fault));
    }
    sockaddr_in announceTarget{};
    // A bad announce target is refused here, before the identity, log or sockets are touched.
    if (config.announceIntervalMs > 0 &&
        !parseAnnounceTarget(config.announceTarget, config.allowNonlocalAnnounce, announceTarget, error))
        return {nullptr, stopServer};
    if (!loadOrCreateIdentity(config.stateDir, server->identity, error)) return {nullptr, stopServer};
    server->tls = createServerContext(server->identity, error);
    if (!server->tls) return {nullptr, stopServer};
    if (!config.requestLogPath.empty()) {
        if (!openRequestLog(server->log, config.requestLogPath, error)) return {nullptr, stopServer};
        server->logging = true;
    }
    server->model = createRouterModel(config.scale);
    if (!server->model) {
        error = "cannot create the router model";
        return {nullptr, stopServer};
    }

    struct Wanted {
        int port;
        ServiceKind kind;
    };
    const Wanted wanted[] = {{config.httpsPort, ServiceKind::Https},
                             {config.httpPort, ServiceKind::Http},
                             {config.telemetryPort, ServiceKind::Telemetry}};
    for (const Wanted& w : wanted) {
        // A negative port switches the service off, while 0 asks for any free port.
        if (w.port < 0) continue;
        Listener listener;
        if (!openListener(config.bindAddress, w.port, w.kind, listener, error)) return {nullptr, stopServer};
        server->listeners.push_back(listener);
    }
    // The pipe must exist before the accept thread polls it. The listeners must be complete as
    // well, because connection threads hold references into that vector and a later push_back
    // could move its elements.
    if (::pipe2(server->wakePipe, O_CLOEXEC) != 0) {
        error = "cannot create a pipe";
        return {nullptr, stopServer};
    }
    server->acceptThread = std::thread(acceptLoop, std::ref(*server));

    if (config.announceIntervalMs > 0) {
        SimIdentity identity = routerIdentity(*server->model);
        if (!startAnnouncer(server->announcer, announceTarget, config.bindAddress, config.allowNonlocalAnnounce,
                            config.announceIntervalMs, identity, error))
            return {nullptr, stopServer};
        server->announcing = true;
    }
    // Comes last, so whoever sees the file can rely on the ports being open and, if configured,
    // the announcer being started.
    if (!config.readyFile.empty() && !writeReadyFile(*server, error)) return {nullptr, stopServer};
    return server;
}

// Reports the ports actually bound, also where the configuration asked for port 0; a service that
// is off shows 0.
SimEndpoints simEndpoints(const SimServer& server) {
    SimEndpoints e;
    e.httpsPort = portOf(server, ServiceKind::Https);
    e.httpPort = portOf(server, ServiceKind::Http);
    e.telemetryPort = portOf(server, ServiceKind::Telemetry);
    e.pin = server.identity.pin;
    e.certPath = server.identity.certPath;
    return e;
}
