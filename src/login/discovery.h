// LAN neighbour announcements: datagram parsing and the neighbour list (portable).
#pragma once
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

struct Neighbor {
    std::string mac, ip, identity, version, platform, board, interfaceName;
    bool operator==(const Neighbor&) const = default;
};

constexpr size_t kMaxNeighbors = 64;
constexpr uint16_t kDiscoveryPort = 5678;

// False when the datagram is too short or carries neither MAC nor identity.
bool parseAnnouncement(const uint8_t* data, size_t size, const std::string& sourceIp, Neighbor& out);
// Replace the first entry matching by mac, else by ip; otherwise append while below 64.
void mergeNeighbor(std::vector<Neighbor>& list, const Neighbor& fresh);

extern std::mutex neighborLock;
extern std::vector<Neighbor> neighborList;  // guarded by neighborLock
