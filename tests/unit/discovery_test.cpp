#include <gtest/gtest.h>

#include <string>
#include <vector>
#include "login/discovery.h"

namespace {

// Builds announcement datagrams: a 4-byte header, then type-length-value entries.
struct Datagram {
    std::vector<uint8_t> bytes{0, 0, 0, 0};

    Datagram& entry(uint16_t type, const std::string& value) { return raw(type, uint16_t(value.size()), value); }
    Datagram& raw(uint16_t type, uint16_t claimedLength, const std::string& value) {
        bytes.push_back(uint8_t(type >> 8));
        bytes.push_back(uint8_t(type));
        bytes.push_back(uint8_t(claimedLength >> 8));
        bytes.push_back(uint8_t(claimedLength));
        bytes.insert(bytes.end(), value.begin(), value.end());
        return *this;
    }
};

std::string macBytes(uint8_t last) { return std::string("\x00\x1a\x2b\x3c\x4d", 5) + char(last); }

Neighbor parsed(const Datagram& d, const std::string& ip, bool expectUsable = true) {
    Neighbor n;
    EXPECT_EQ(parseAnnouncement(d.bytes.data(), d.bytes.size(), ip, n), expectUsable);
    return n;
}

Neighbor named(const std::string& identity, const std::string& ip, const std::string& mac = "") {
    Neighbor n;
    n.identity = identity;
    n.ip = ip;
    n.mac = mac;
    return n;
}

TEST(DiscoveryParse, ReadsEveryKnownTypeAndSkipsOthers) {
    Datagram d;
    d.entry(1, macBytes(0xEF))
        .entry(5, "core-gw")
        .entry(2, "ignored")
        .entry(7, "7.1.4")
        .entry(8, "TessalyOS")
        .entry(12, "TX-900")
        .entry(16, "ether1");
    Neighbor n = parsed(d, "192.0.2.7");
    EXPECT_EQ(n.mac, "00:1A:2B:3C:4D:EF");
    EXPECT_EQ(n.ip, "192.0.2.7");
    EXPECT_EQ(n.identity, "core-gw");
    EXPECT_EQ(n.version, "7.1.4");
    EXPECT_EQ(n.platform, "TessalyOS");
    EXPECT_EQ(n.board, "TX-900");
    EXPECT_EQ(n.interfaceName, "ether1");
}

TEST(DiscoveryParse, UsabilityRules) {
    // Identity alone is enough; a MAC of the wrong length does not count.
    Neighbor onlyIdentity = parsed(Datagram().entry(5, "edge"), "10.0.0.2");
    EXPECT_EQ(onlyIdentity.identity, "edge");
    EXPECT_TRUE(onlyIdentity.mac.empty());

    parsed(Datagram().entry(1, macBytes(1) + "xx").entry(8, "TessalyOS"), "10.0.0.3", false);
    parsed(Datagram().entry(7, "7.1"), "10.0.0.4", false);

    // Our own four-byte request and anything shorter than five bytes.
    Neighbor n;
    const uint8_t request[4] = {0, 0, 0, 0};
    EXPECT_FALSE(parseAnnouncement(request, sizeof request, "10.0.0.5", n));
    EXPECT_FALSE(parseAnnouncement(nullptr, 0, "10.0.0.5", n));
}

TEST(DiscoveryParse, TextIsRawBytesAndLastDuplicateWins) {
    std::string withNul("a\0b\xff", 4);
    Neighbor n = parsed(
        Datagram().entry(1, macBytes(0x01)).entry(5, "first").entry(1, macBytes(0x02)).entry(5, withNul), "10.0.0.6");
    EXPECT_EQ(n.mac, "00:1A:2B:3C:4D:02");
    EXPECT_EQ(n.identity, withNul);
}

TEST(DiscoveryParse, TruncatedEntriesNeverReadPastTheDatagram) {
    // Last entry claims more than remains: the entries before it count.
    Neighbor n = parsed(Datagram().entry(5, "kept").raw(7, 40, "short"), "10.0.0.7");
    EXPECT_EQ(n.identity, "kept");
    EXPECT_TRUE(n.version.empty());

    // A MAC whose value is cut, and a dangling partial header.
    parsed(Datagram().raw(1, 6, "\x01\x02\x03"), "10.0.0.8", false);
    Datagram dangling = Datagram().entry(5, "x");
    dangling.bytes.insert(dangling.bytes.end(), {0, 7, 0});
    EXPECT_EQ(parsed(dangling, "10.0.0.9").identity, "x");

    // Maximum claimed length on a tiny datagram.
    parsed(Datagram().raw(5, 0xFFFF, "a"), "10.0.0.10", false);
}

TEST(DiscoveryMerge, MatchesByMacThenIpAndReplacesEveryField) {
    std::vector<Neighbor> list;
    Neighbor first = named("alpha", "10.0.0.1", "00:00:00:00:00:01");
    first.version = "7.1";
    mergeNeighbor(list, first);
    mergeNeighbor(list, named("beta", "10.0.0.2"));
    ASSERT_EQ(list.size(), 2u);

    // Same MAC, new address: keeps its position; fields not announced become empty.
    mergeNeighbor(list, named("alpha2", "10.0.0.9", "00:00:00:00:00:01"));
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0], named("alpha2", "10.0.0.9", "00:00:00:00:00:01"));

    // Another router behind beta's address shares beta's entry.
    mergeNeighbor(list, named("gamma", "10.0.0.2", "00:00:00:00:00:03"));
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[1], named("gamma", "10.0.0.2", "00:00:00:00:00:03"));

    // The first entry matching either way wins, even when a later one has the MAC.
    mergeNeighbor(list, named("delta", "10.0.0.9", "00:00:00:00:00:03"));
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].identity, "delta");
    EXPECT_EQ(list[1].identity, "gamma");

    // Empty fields never match each other.
    mergeNeighbor(list, named("epsilon", ""));
    ASSERT_EQ(list.size(), 3u);
    mergeNeighbor(list, named("zeta", ""));
    EXPECT_EQ(list.size(), 4u);
}

TEST(DiscoveryMerge, HoldsAtMostSixtyFourButKeepsRefreshing) {
    std::vector<Neighbor> list;
    for (int i = 0; i < 65; ++i) mergeNeighbor(list, named("r" + std::to_string(i), "10.1.0." + std::to_string(i)));
    ASSERT_EQ(list.size(), kMaxNeighbors);
    EXPECT_EQ(list.back().identity, "r63");

    mergeNeighbor(list, named("renamed", "10.1.0.0"));
    EXPECT_EQ(list.size(), kMaxNeighbors);
    EXPECT_EQ(list.front().identity, "renamed");
}

}  // namespace
