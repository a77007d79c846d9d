/*
 * Decodes one raw announcement datagram into a Neighbor and folds it into a bounded list.
 * parseAnnouncement skips a four-byte prefix, then walks entries made of a two-byte type, a
 * two-byte length and the value. mergeNeighbor takes no lock itself, so a caller passing
 * neighborList must hold neighborLock.
 */
#include "login/discovery.h"

#include <cstdio>

std::mutex neighborLock;
std::vector<Neighbor> neighborList;

namespace {

uint16_t readBigEndian16(const uint8_t* p) { return uint16_t((p[0] << 8) | p[1]); }

std::string macText(const uint8_t* p) {
    char text[18];
    std::snprintf(text, sizeof text, "%02X:%02X:%02X:%02X:%02X:%02X", p[0], p[1], p[2], p[3], p[4], p[5]);
    return text;
}

}  // namespace

bool parseAnnouncement(const uint8_t* data, size_t size, const std::string& sourceIp, Neighbor& out) {
    out = Neighbor{};
    if (data == nullptr || size < 5) return false;
    out.ip = sourceIp;

    size_t offset = 4;
    // The offset never passes size, so this unsigned subtraction cannot wrap. With size 14, a
    // 6-byte value at offset 4 moves it to 14, and 0 left ends the loop.
    while (size - offset >= 4) {
        uint16_t type = readBigEndian16(data + offset);
        size_t length = readBigEndian16(data + offset + 2);
        const uint8_t* value = data + offset + 4;
        // A truncated entry ends the datagram; what was read before it counts.
        if (length > size - offset - 4) break;
        std::string text(reinterpret_cast<const char*>(value), length);
        switch (type) {
            case 1:
                // macText reads exactly six bytes, so a value of another length is ignored.
                if (length == 6) out.mac = macText(value);
                break;
            case 5: out.identity = std::move(text); break;
            case 7: out.version = std::move(text); break;
            case 8: out.platform = std::move(text); break;
            case 12: out.board = std::move(text); break;
            case 16: out.interfaceName = std::move(text); break;
            default: break;
        }
        offset += 4 + length;
    }
    return !out.mac.empty() || !out.identity.empty();
}

void mergeNeighbor(std::vector<Neighbor>& list, const Neighbor& fresh) {
    for (Neighbor& known : list) {
        bool sameMac = !fresh.mac.empty() && fresh.mac == known.mac;
        bool sameIp = !fresh.ip.empty() && fresh.ip == known.ip;
        if (sameMac || sameIp) {
            // The whole entry is replaced: a field missing from the new announcement becomes
            // empty.
            known = fresh;
            return;
        }
    }
    // A full list drops newcomers but still updates known entries.
    if (list.size() < kMaxNeighbors) list.push_back(fresh);
}
