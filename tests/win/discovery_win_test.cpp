// The discovery listener and the login window's neighbour list, fed from loopback datagrams.
#include "login_support.h"

#include <atomic>
#include <mutex>
#include "login/discovery.h"
#include "login/discovery_win32.h"
#include "login/login_layout.h"

using namespace logintest;

// Tests only: stands in for the listener's recvfrom; null restores it.
void setDiscoveryReceiveForTesting(int(WSAAPI* receive)(SOCKET, char*, int, int, sockaddr*, int*));

namespace {

struct Announcement {
    std::vector<uint8_t> bytes{0x00, 0x00, 0x00, 0x00};
    Announcement& entry(uint16_t type, const std::string& value) {
        bytes.push_back(uint8_t(type >> 8));
        bytes.push_back(uint8_t(type));
        bytes.push_back(uint8_t(value.size() >> 8));
        bytes.push_back(uint8_t(value.size()));
        bytes.insert(bytes.end(), value.begin(), value.end());
        return *this;
    }
};

Announcement router(const std::string& identity, uint8_t macByte, const std::string& version) {
    Announcement a;
    a.entry(1, std::string("\x02\x00\x5e\x10\x20", 5) + char(macByte)).entry(5, identity);
    if (!version.empty()) a.entry(7, version);
    a.entry(8, "TessalyOS").entry(12, "TX-900").entry(16, "ether1");
    return a;
}

// Sends from a chosen loopback source address, as a router on that address would.
void announce(const char* fromIp, const Announcement& a) {
    SOCKET s = socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
    ASSERT_NE(s, INVALID_SOCKET);
    sockaddr_in from{};
    from.sin_family = AF_INET;
    inet_pton(AF_INET, fromIp, &from.sin_addr);
    ASSERT_EQ(bind(s, reinterpret_cast<sockaddr*>(&from), sizeof from), 0) << fromIp;
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(kDiscoveryPort);
    inet_pton(AF_INET, "127.0.0.1", &to.sin_addr);
    sendto(s, reinterpret_cast<const char*>(a.bytes.data()), int(a.bytes.size()), 0, reinterpret_cast<sockaddr*>(&to),
           sizeof to);
    closesocket(s);
}

void clearNeighbors() {
    std::lock_guard<std::mutex> hold(neighborLock);
    neighborList.clear();
}

class Neighbors : public LoginWindowTest {
protected:
    void SetUp() override {
        LoginWindowTest::SetUp();
        clearNeighbors();
    }
    void TearDown() override {
        LoginWindowTest::TearDown();
        clearNeighbors();
    }

    // UDP may drop a datagram sent before the listener is bound: repeat until it shows.
    bool announceUntil(const char* fromIp, const Announcement& a, const std::function<bool()>& shown) {
        for (int attempt = 0; attempt < 20; ++attempt) {
            announce(fromIp, a);
            if (pump(shown, 250)) return true;
        }
        return false;
    }
    bool labelReads(const std::string& expected) {
        return pump([&] { return text(kDiscoveryLabel) == expected; }, 50);
    }
    int rows() { return int(SendMessageA(item(kNeighborList), LVM_GETITEMCOUNT, 0, 0)); }
};

// Wine sends every loopback datagram from 127.0.0.1 whatever the socket is bound to, so real
// announcements here all come from one address; routers elsewhere on the LAN are entered into
// the shared list directly, as the listener would have merged them.
void addNeighbor(const std::string& identity, const std::string& ip, const std::string& mac) {
    Neighbor n;
    n.identity = identity;
    n.ip = ip;
    n.mac = mac;
    n.version = "7.0";
    std::lock_guard<std::mutex> hold(neighborLock);
    neighborList.push_back(n);
}

void removeNeighbor(const std::string& ip) {
    std::lock_guard<std::mutex> hold(neighborLock);
    for (auto it = neighborList.begin(); it != neighborList.end(); ++it) {
        if (it->ip == ip) {
            neighborList.erase(it);
            return;
        }
    }
}

TEST_F(Neighbors, ListFillsKeepsSelectionAndUsesAddresses) {
    addNeighbor("core", "192.0.2.1", "02:00:5E:00:00:01");
    open();
    HWND list = item(kNeighborList);
    // A new window starts with no rows, whatever is already known.
    EXPECT_EQ(text(kDiscoveryLabel), "Listening for LAN neighbors on UDP 5678");
    EXPECT_EQ(rows(), 0);

    ASSERT_TRUE(announceUntil("127.0.0.1", router("edge-a", 0xA1, "7.1.4"), [&] {
        return text(kDiscoveryLabel) == "2 neighbors  |  Double-click to use its address";
    }));
    const char* expectedRow[] = {"edge-a", "127.0.0.1", "02:00:5E:10:20:A1", "7.1.4", "TessalyOS", "TX-900"};
    for (int c = 0; c < 6; ++c) EXPECT_EQ(listText(list, 1, c), expectedRow[c]) << c;
    EXPECT_EQ(listText(list, 0, 0), "core");
    EXPECT_EQ(text(kDetailsEdit), "Select a neighbor to see its full details.");

    // Another router behind the same address takes over that entry.
    ASSERT_TRUE(
        announceUntil("127.0.0.1", router("edge-b", 0xB2, ""), [&] { return listText(list, 1, 0) == "edge-b"; }));
    EXPECT_EQ(rows(), 2);
    selectItem(list, 1);
    const std::string detailsB =
        "Identity: edge-b\r\nIP address: 127.0.0.1\r\nMAC address: 02:00:5E:10:20:B2\r\n"
        "Version: (not reported)\r\nPlatform: TessalyOS\r\nBoard: TX-900";
    EXPECT_EQ(text(kDetailsEdit), detailsB);

    // A refill keeps the selected router selected; a long identity widens its column to the cap.
    int identityWidth = int(SendMessageA(list, LVM_GETCOLUMNWIDTH, 0, 0));
    std::string longName(120, 'n');
    addNeighbor(longName, "192.0.2.3", "02:00:5E:00:00:03");
    PostMessageA(window, WM_NEIGHBORS_CHANGED, 0, 0);
    ASSERT_TRUE(pump([&] { return text(kDiscoveryLabel) == "3 neighbors  |  Double-click to use its address"; }));
    EXPECT_EQ(selectedItem(list), 1);
    EXPECT_EQ(text(kDetailsEdit), detailsB);
    int widened = int(SendMessageA(list, LVM_GETCOLUMNWIDTH, 0, 0));
    EXPECT_GT(widened, identityWidth);
    EXPECT_EQ(widened, dpiScale(450));

    // A notice that changes nothing leaves the list and its label alone.
    SetWindowTextA(item(kDiscoveryLabel), "untouched");
    PostMessageA(window, WM_NEIGHBORS_CHANGED, 0, 0);
    pumpFor(window, 100);
    EXPECT_EQ(text(kDiscoveryLabel), "untouched");
    EXPECT_EQ(selectedItem(list), 1);

    // Double-click uses the row's address and moves on to the user name.
    RECT cell{};
    cell.left = LVIR_BOUNDS;
    SendMessageA(list, LVM_GETITEMRECT, 1, reinterpret_cast<LPARAM>(&cell));
    LPARAM at = MAKELPARAM(cell.left + 5, (cell.top + cell.bottom) / 2);
    SendMessageA(list, WM_LBUTTONDOWN, MK_LBUTTON, at);
    SendMessageA(list, WM_LBUTTONUP, 0, at);
    SendMessageA(list, WM_LBUTTONDBLCLK, MK_LBUTTON, at);
    SendMessageA(list, WM_LBUTTONUP, 0, at);
    EXPECT_EQ(text(kAddressEdit), "127.0.0.1");
    EXPECT_EQ(GetFocus(), item(kUserEdit));

    // The selection follows its address to a new position...
    removeNeighbor("192.0.2.1");
    PostMessageA(window, WM_NEIGHBORS_CHANGED, 0, 0);
    ASSERT_TRUE(pump([&] { return rows() == 2; }));
    EXPECT_EQ(selectedItem(list), 0);
    EXPECT_EQ(text(kDetailsEdit), detailsB);

    // ...and is dropped when the address is gone.
    removeNeighbor("127.0.0.1");
    PostMessageA(window, WM_NEIGHBORS_CHANGED, 0, 0);
    ASSERT_TRUE(pump([&] { return rows() == 1; }));
    EXPECT_EQ(selectedItem(list), -1);
    EXPECT_EQ(text(kDetailsEdit), "Select a neighbor to see its full details.");
    EXPECT_EQ(text(kDiscoveryLabel), "1 neighbor  |  Double-click to use its address");
}

// The dialog-style loop turns Enter into command 1: on a selected neighbour it means that neighbour.
TEST_F(Neighbors, EnterOnASelectedNeighborUsesItsAddress) {
    addNeighbor("core", "192.0.2.1", "02:00:5E:00:00:01");
    addNeighbor("edge", "192.0.2.2", "02:00:5E:00:00:02");
    open();
    SetWindowTextA(item(kAddressEdit), "10.9.9.9");
    PostMessageA(window, WM_NEIGHBORS_CHANGED, 0, 0);
    ASSERT_TRUE(pump([&] { return rows() == 2; }));
    HWND list = item(kNeighborList);
    selectItem(list, 1);
    SetFocus(list);
    PostMessageA(list, WM_KEYDOWN, VK_RETURN, 0);
    EXPECT_TRUE(pump([&] { return text(kAddressEdit) == "192.0.2.2"; }));
    EXPECT_EQ(GetFocus(), item(kUserEdit));
    // Nothing was connected to.
    EXPECT_EQ(text(kConnectButton), "Connect");
    EXPECT_TRUE(IsWindowEnabled(item(kAddressEdit)));
    EXPECT_EQ(text(kStatusEdit), "");
}

TEST_F(Neighbors, UnavailableWhenThePortIsTaken) {
    // An exclusive holder makes the listener's address-reusing bind fail, as on Windows.
    SOCKET holder = socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
    ASSERT_NE(holder, INVALID_SOCKET);
    BOOL on = TRUE;
    setsockopt(holder, SOL_SOCKET, SO_EXCLUSIVEADDRUSE, reinterpret_cast<const char*>(&on), sizeof on);
    sockaddr_in any{};
    any.sin_family = AF_INET;
    any.sin_port = htons(kDiscoveryPort);
    ASSERT_EQ(bind(holder, reinterpret_cast<sockaddr*>(&any), sizeof any), 0);

    open();
    EXPECT_TRUE(
        pump([&] { return text(kDiscoveryLabel) == "Discovery unavailable. Enter the router address to connect."; }));
    EXPECT_TRUE(IsWindowEnabled(item(kConnectButton)));
    closeWindow();
    closesocket(holder);
}

// Nothing but the listener holds the discovery port: an exclusive bind succeeds.
bool discoveryPortIsFree() {
    SOCKET s = socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
    BOOL on = TRUE;
    setsockopt(s, SOL_SOCKET, SO_EXCLUSIVEADDRUSE, reinterpret_cast<const char*>(&on), sizeof on);
    sockaddr_in any{};
    any.sin_family = AF_INET;
    any.sin_port = htons(kDiscoveryPort);
    bool free = bind(s, reinterpret_cast<sockaddr*>(&any), sizeof any) == 0;
    closesocket(s);
    return free;
}

TEST_F(Neighbors, ListenerStopsPromptlyWhenTheWindowCloses) {
    open();
    EXPECT_FALSE(discoveryPortIsFree());
    const ULONGLONG start = GetTickCount64();
    closeWindow();
    // One receive time-out (500 ms) at most, with room for a loaded machine.
    EXPECT_LT(GetTickCount64() - start, 3000u);
    EXPECT_TRUE(discoveryPortIsFree());
}

// The listener on its own, notifying a window nobody pumps, so what it posts stays queued to be counted.
class Listener : public ::testing::Test {
protected:
    HWND target = nullptr;

    void SetUp() override {
        startApplication();
        clearNeighbors();
        target = CreateWindowExA(0, "STATIC", "", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
        ASSERT_NE(target, nullptr);
        discoveryTarget = target;
    }
    void TearDown() override {
        stopDiscoveryThread();
        setDiscoveryReceiveForTesting(nullptr);
        takeNotices();
        DestroyWindow(target);
        clearNeighbors();
    }

    // Removes the queued notices, as the window handling them would.
    int takeNotices() {
        int notices = 0;
        MSG msg;
        while (PeekMessageA(&msg, target, WM_NEIGHBORS_CHANGED, WM_NEIGHBORS_CHANGED, PM_REMOVE)) ++notices;
        neighborsNoticePending = false;
        return notices;
    }
    bool noticeQueued(int timeoutMs) {
        for (ULONGLONG end = GetTickCount64() + timeoutMs; GetTickCount64() < end; Sleep(10)) {
            MSG msg;
            if (PeekMessageA(&msg, target, WM_NEIGHBORS_CHANGED, WM_NEIGHBORS_CHANGED, PM_NOREMOVE)) return true;
        }
        return false;
    }
    static std::vector<Neighbor> neighbors() {
        std::lock_guard<std::mutex> hold(neighborLock);
        return neighborList;
    }
};

TEST_F(Listener, SendsTheRequestDatagramAtStart) {
    // A watcher shares the port; the request goes to the limited broadcast address.
    SOCKET watcher = socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
    BOOL on = TRUE;
    DWORD timeoutMs = 250;
    setsockopt(watcher, SOL_SOCKET, SO_REUSEADDR, reinterpret_cast<const char*>(&on), sizeof on);
    setsockopt(watcher, SOL_SOCKET, SO_BROADCAST, reinterpret_cast<const char*>(&on), sizeof on);
    setsockopt(watcher, SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char*>(&timeoutMs), sizeof timeoutMs);
    sockaddr_in any{};
    any.sin_family = AF_INET;
    any.sin_port = htons(kDiscoveryPort);
    ASSERT_EQ(bind(watcher, reinterpret_cast<sockaddr*>(&any), sizeof any), 0);
    sockaddr_in everyone{};
    everyone.sin_family = AF_INET;
    everyone.sin_port = htons(9);
    everyone.sin_addr.s_addr = htonl(INADDR_BROADCAST);
    const bool broadcastSent =
        sendto(watcher, "", 0, 0, reinterpret_cast<sockaddr*>(&everyone), sizeof everyone) != SOCKET_ERROR;
    if (!broadcastSent) closesocket(watcher);
    ASSERT_TRUE(broadcastSent) << "broadcasts do not reach loopback here (scripts/lib.sh enter_netns adds the route)";

    startDiscoveryThread();
    std::string request;
    for (ULONGLONG end = GetTickCount64() + 5000; GetTickCount64() < end && request.empty();) {
        char buffer[64];
        int n = recv(watcher, buffer, sizeof buffer, 0);
        if (n == 4 && std::string(buffer, 4) == std::string(4, '\0')) request.assign(buffer, 4);
    }
    closesocket(watcher);
    EXPECT_EQ(request, std::string(4, '\0'));
}

TEST_F(Listener, AFloodQueuesOneNoticeAndThe65thRouterIsNotListed) {
    for (int i = 1; i <= 63; ++i) addNeighbor("known-" + std::to_string(i), "192.0.2." + std::to_string(i), "");
    startDiscoveryThread();

    // The first announcement takes the last free place; the rest refresh it.
    const int kFlood = 300;
    for (int i = 0; i < kFlood; ++i) announce("127.0.0.1", router("flood-" + std::to_string(i), 0x01, "7.1"));
    const std::string last = "flood-" + std::to_string(kFlood - 1);
    auto lastShown = [&] {
        std::vector<Neighbor> list = neighbors();
        return list.size() == 64 && list.back().identity == last;
    };
    for (int attempt = 0; attempt < 40 && !lastShown(); ++attempt) {
        if (attempt % 5 == 4) announce("127.0.0.1", router(last, 0x01, "7.1"));  // in case loopback dropped it
        Sleep(50);
    }
    ASSERT_TRUE(lastShown());
    EXPECT_EQ(takeNotices(), 1);

    // That router moves away; a newcomer from the freed address finds the list full.
    {
        std::lock_guard<std::mutex> hold(neighborLock);
        neighborList.back().ip = "192.0.2.64";
    }
    bool noticed = false;
    for (int attempt = 0; attempt < 20 && !noticed; ++attempt) {
        announce("127.0.0.1", router("newcomer", 0x65, "7.1"));
        noticed = noticeQueued(250);
    }
    EXPECT_TRUE(noticed) << "the notice is sent although nothing was added";
    std::vector<Neighbor> list = neighbors();
    EXPECT_EQ(list.size(), 64u);
    for (const Neighbor& n : list) EXPECT_NE(n.identity, "newcomer");
    EXPECT_EQ(takeNotices(), 1);
}

std::atomic<int> failedReceives{0};

int WSAAPI lastingReceiveError(SOCKET, char*, int, int, sockaddr*, int*) {
    ++failedReceives;
    WSASetLastError(WSAENETDOWN);
    return SOCKET_ERROR;
}

TEST_F(Listener, ALastingReceiveErrorDoesNotSpin) {
    failedReceives = 0;
    setDiscoveryReceiveForTesting(&lastingReceiveError);
    startDiscoveryThread();
    Sleep(1000);
    stopDiscoveryThread();
    // About ten tries a second with the pause; a spinning loop makes millions.
    EXPECT_GT(failedReceives.load(), 0);
    EXPECT_LT(failedReceives.load(), 40);
}

}  // namespace
