// Announcement datagrams come from anyone on the LAN.
#include <cstdlib>
#include <vector>
#include "login/discovery.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Kept between calls, so an input merges into neighbours left by earlier ones; emptied below
    // once full, so later inputs fill it afresh.
    static std::vector<Neighbor> list;
    Neighbor n;
    bool usable = parseAnnouncement(data, size, size % 2 ? "10.0.0.1" : "10.0.0.2", n);
    if (usable) {
        if (n.mac.empty() && n.identity.empty()) std::abort();
        // Six pairs of hex digits and five separators make 17 characters.
        if (!n.mac.empty() && n.mac.size() != 17) std::abort();
        for (const std::string* text : {&n.identity, &n.version, &n.platform, &n.board, &n.interfaceName})
            if (text->size() > size) std::abort();
        mergeNeighbor(list, n);
        if (list.size() > kMaxNeighbors) std::abort();
    }
    if (list.size() == kMaxNeighbors) list.clear();
    return 0;
}
