/*
 * Runs one background thread that collects LAN announcements and tells the login window about
 * them. startDiscoveryThread launches the listener, which binds the port, broadcasts a request,
 * then merges each parsed datagram into neighborList under neighborLock and posts
 * WM_NEIGHBORS_CHANGED. The message carries no neighbour data: the receiver reads the list itself,
 * and wParam 1 means discovery could not start. discoveryTarget must be set before the start, or
 * early notices are lost.
 */
#include "login/discovery_win32.h"

#include <winsock2.h>
#include <ws2tcpip.h>
#include <process.h>
#include "app/handle_win32.h"
#include "login/discovery.h"

std::atomic<bool> discoveryRunning{false};
std::atomic<HWND> discoveryTarget{nullptr};
std::atomic<bool> neighborsNoticePending{false};

namespace {

using Socket = UniqueHandle<SOCKET, &closesocket, INVALID_SOCKET>;

KernelHandle listenerThread;  // started and joined on the GUI thread only

constexpr DWORD kErrorPauseMs = 100;

using ReceiveFunction = int(WSAAPI*)(SOCKET, char*, int, int, sockaddr*, int*);
ReceiveFunction receiveDatagram = &recvfrom;

void notifyTarget(WPARAM unavailable) {
    HWND target = discoveryTarget.load();
    if (!target) return;
    if (unavailable) {
        PostMessageW(target, WM_NEIGHBORS_CHANGED, 1, 0);
        return;
    }
    // When the flag was already true a notice is still outstanding, and the snapshot taken for it
    // will include this merge too.
    if (neighborsNoticePending.exchange(true)) return;
    // A failed post takes the flag back, since no handler would run to clear it and later updates
    // would stay silent.
    if (!PostMessageW(target, WM_NEIGHBORS_CHANGED, 0, 0)) neighborsNoticePending = false;
}

unsigned __stdcall listenForAnnouncements(void*) {
    Socket sock(socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP));
    if (!sock) {
        notifyTarget(1);
        return 0;
    }
    BOOL on = TRUE;
    DWORD timeoutMs = 500;
    setsockopt(sock.get(), SOL_SOCKET, SO_REUSEADDR, reinterpret_cast<const char*>(&on), sizeof on);
    // Winsock refuses a send to the broadcast address without this option.
    setsockopt(sock.get(), SOL_SOCKET, SO_BROADCAST, reinterpret_cast<const char*>(&on), sizeof on);
    // The time-out brings the loop back to its running check; on a quiet network a blocking
    // receive would hold up the join for good.
    setsockopt(sock.get(), SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char*>(&timeoutMs), sizeof timeoutMs);

    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_port = htons(kDiscoveryPort);
    local.sin_addr.s_addr = htonl(INADDR_ANY);
    if (bind(sock.get(), reinterpret_cast<const sockaddr*>(&local), sizeof local) == SOCKET_ERROR) {
        sock.reset();
        notifyTarget(1);
        return 0;
    }

    sockaddr_in everyone{};
    everyone.sin_family = AF_INET;
    everyone.sin_port = htons(kDiscoveryPort);
    everyone.sin_addr.s_addr = htonl(INADDR_BROADCAST);
    const char request[4] = {0, 0, 0, 0};
    sendto(sock.get(), request, sizeof request, 0, reinterpret_cast<const sockaddr*>(&everyone), sizeof everyone);

    uint8_t buffer[2048];
    while (discoveryRunning.load()) {
        sockaddr_in from{};
        int fromLength = sizeof from;
        // Time-outs, errors and datagrams too large for the buffer all come back negative.
        int received = receiveDatagram(sock.get(), reinterpret_cast<char*>(buffer), sizeof buffer, 0,
                                       reinterpret_cast<sockaddr*>(&from), &fromLength);
        if (received == SOCKET_ERROR) {
            int error = WSAGetLastError();
            // A lasting socket error would otherwise spin a core.
            if (error != WSAETIMEDOUT && error != WSAEMSGSIZE) Sleep(kErrorPauseMs);
            continue;
        }
        if (received < 5) continue;

        char ipText[64];
        const char* ip = inet_ntop(AF_INET, &from.sin_addr, ipText, sizeof ipText);
        Neighbor fresh;
        if (!parseAnnouncement(buffer, size_t(received), ip ? ip : "", fresh)) continue;
        {
            // Held for the merge only, so the window never waits on parsing or posting.
            std::lock_guard<std::mutex> hold(neighborLock);
            mergeNeighbor(neighborList, fresh);
        }
        notifyTarget(0);
    }
    return 0;
}

void joinListener() {
    if (listenerThread) WaitForSingleObject(listenerThread.get(), INFINITE);
    listenerThread.reset();
}

}  // namespace

// Tests only: stands in for recvfrom, so a lasting receive error can be staged.
void setDiscoveryReceiveForTesting(ReceiveFunction receive) { receiveDatagram = receive ? receive : &recvfrom; }

void startDiscoveryThread() {
    // The old listener must be joined before the flag goes up again, or it could miss the stop and
    // the join would never return.
    discoveryRunning = false;
    joinListener();
    // A notice still queued for an earlier window went with that window.
    neighborsNoticePending = false;
    discoveryRunning = true;
    uintptr_t thread = _beginthreadex(nullptr, 0, listenForAnnouncements, nullptr, 0, nullptr);
    listenerThread.reset(reinterpret_cast<HANDLE>(thread));
    if (!listenerThread) {
        discoveryRunning = false;
        notifyTarget(1);
    }
}

void stopDiscoveryThread() {
    discoveryRunning = false;
    // Cleared before the join so that the listener finds no window to post to while it winds down.
    discoveryTarget = nullptr;
    joinListener();
    neighborsNoticePending = false;
}
