// Neighbour announcements of the simulated router (UDP, TLV datagrams).
#pragma once
#include <netinet/in.h>

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>

#include "router_model.h"

// A 4-byte header, then type/length/value entries (big-endian): 1 MAC (6 bytes),
// 5 identity, 7 version, 8 platform, 12 board, 16 interface name.
std::string announcementDatagram(const SimIdentity& identity, uint16_t sequence);

// "aa:bb:cc:dd:ee:ff" (or with '-') into six bytes.
bool parseMac(const std::string& text, unsigned char mac[6]);

// "IPv4:PORT"; a target outside 127.0.0.0/8 needs allowNonlocal.
bool parseAnnounceTarget(const std::string& text, bool allowNonlocal, sockaddr_in& target, std::string& error);

struct Announcer {
    std::thread thread;
    std::mutex lock;
    std::condition_variable wake;
    bool stop = false;
    int socket = -1;
};

// Sends one announcement now and then every intervalMs until stopped.
bool startAnnouncer(Announcer& announcer, const sockaddr_in& target, const std::string& bindAddress, bool allowNonlocal,
                    long intervalMs, const SimIdentity& identity, std::string& error);
void stopAnnouncer(Announcer& announcer);
