/*
 * Announces the simulated router over UDP from a background thread. A target is first parsed and
 * checked by parseAnnounceTarget, the only place that refuses addresses outside loopback;
 * startAnnouncer then opens the socket and starts the thread, which builds and sends a datagram
 * per interval. The Announcer is shared between that thread and its owner, with the stop flag
 * guarded by the mutex, and must outlive the thread. stopAnnouncer ends the thread before closing
 * the socket.
 */
#include "discovery.h"

#include <arpa/inet.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>

namespace {

void putU16(std::string& out, unsigned value) {
    out.push_back(static_cast<char>((value >> 8) & 0xFF));
    out.push_back(static_cast<char>(value & 0xFF));
}

void putEntry(std::string& out, unsigned type, std::string_view value) {
    // The length field has 16 bits: 65536 bytes uncut would be announced as length 0 and the
    // reader would lose its place.
    if (value.size() > 0xFFFF) value = value.substr(0, 0xFFFF);
    putU16(out, type);
    putU16(out, static_cast<unsigned>(value.size()));
    out.append(value);
}

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

bool isLoopback(const in_addr& a) { return (ntohl(a.s_addr) >> 24) == 127; }

}  // namespace

bool parseMac(const std::string& text, unsigned char mac[6]) {
    if (text.size() != 17) return false;
    for (int i = 0; i < 6; ++i) {
        // Each pair starts at a multiple of 3, so the last one reads indexes 15 and 16, the end of
        // the 17 characters checked above.
        int hi = hexValue(text[i * 3]), lo = hexValue(text[i * 3 + 1]);
        if (hi < 0 || lo < 0) return false;
        if (i < 5 && text[i * 3 + 2] != ':' && text[i * 3 + 2] != '-') return false;
        mac[i] = static_cast<unsigned char>(hi * 16 + lo);
    }
    return true;
}

std::string announcementDatagram(const SimIdentity& identity, uint16_t sequence) {
    std::string out;
    putU16(out, 0);
    putU16(out, sequence);
    unsigned char mac[6];
    // A malformed MAC only drops its entry; the other entries are still sent.
    if (parseMac(identity.mac, mac)) putEntry(out, 1, std::string_view(reinterpret_cast<char*>(mac), 6));
    putEntry(out, 5, identity.identity);
    putEntry(out, 7, identity.version);
    putEntry(out, 8, identity.platform);
    putEntry(out, 12, identity.board);
    putEntry(out, 16, identity.interfaceName);
    return out;
}

bool parseAnnounceTarget(const std::string& text, bool allowNonlocal, sockaddr_in& target, std::string& error) {
    size_t colon = text.rfind(':');
    if (colon == std::string::npos) {
        error = "announce target needs HOST:PORT";
        return false;
    }
    std::string host = text.substr(0, colon), portText = text.substr(colon + 1);
    char* end = nullptr;
    long port = std::strtol(portText.c_str(), &end, 10);
    target = sockaddr_in{};
    target.sin_family = AF_INET;
    // strtol must stop at the terminator, so "80x" is refused; a number too big for long is
    // clamped and fails the range check.
    if (portText.empty() || *end != '\0' || port < 1 || port > 65535 ||
        inet_pton(AF_INET, host.c_str(), &target.sin_addr) != 1) {
        error = "announce target must be a numeric IPv4 address and a port: " + text;
        return false;
    }
    target.sin_port = htons(static_cast<uint16_t>(port));
    if (!allowNonlocal && !isLoopback(target.sin_addr)) {
        error = "announce target " + text + " is not loopback; pass --allow-nonlocal-announce to send there";
        return false;
    }
    return true;
}

bool startAnnouncer(Announcer& announcer, const sockaddr_in& target, const std::string& bindAddress, bool allowNonlocal,
                    long intervalMs, const SimIdentity& identity, std::string& error) {
    int s = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (s < 0) {
        error = "cannot create the announcement socket";
        return false;
    }
    if (allowNonlocal) {
        int on = 1;
        setsockopt(s, SOL_SOCKET, SO_BROADCAST, &on, sizeof on);
    }
    // Send from the service address so the client's neighbour entry points at it.
    sockaddr_in local{};
    local.sin_family = AF_INET;
    // Binding is skipped for the wildcard address and when only one end is loopback; the system
    // then picks the source address.
    if (inet_pton(AF_INET, bindAddress.c_str(), &local.sin_addr) == 1 && local.sin_addr.s_addr != INADDR_ANY &&
        (isLoopback(local.sin_addr) == isLoopback(target.sin_addr))) {
        if (::bind(s, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0) {
            ::close(s);
            error = "cannot bind the announcement socket to " + bindAddress;
            return false;
        }
    }
    announcer.socket = s;
    announcer.stop = false;
    // Target, interval and identity are copied, so the caller's may go away. Assigning over a
    // joinable thread terminates the program, so a running announcer must be stopped before it is
    // started again.
    announcer.thread = std::thread([&announcer, target, intervalMs, identity] {
        uint16_t sequence = 0;
        std::unique_lock<std::mutex> guard(announcer.lock);
        while (!announcer.stop) {
            std::string datagram = announcementDatagram(identity, sequence++);
            ::sendto(announcer.socket, datagram.data(), datagram.size(), 0, reinterpret_cast<const sockaddr*>(&target),
                     sizeof target);
            // Waiting releases the mutex, which lets stopAnnouncer set the flag; the predicate
            // keeps spurious wake-ups from sending early.
            announcer.wake.wait_for(guard, std::chrono::milliseconds(intervalMs), [&] { return announcer.stop; });
        }
    });
    return true;
}

// Also harmless on an announcer never started or already stopped: its thread is not joinable and
// its socket is -1.
void stopAnnouncer(Announcer& announcer) {
    {
        std::lock_guard<std::mutex> guard(announcer.lock);
        announcer.stop = true;
    }
    announcer.wake.notify_all();
    // Join before closing, since the thread may still be sending on this descriptor.
    if (announcer.thread.joinable()) announcer.thread.join();
    if (announcer.socket >= 0) ::close(announcer.socket);
    announcer.socket = -1;
}
