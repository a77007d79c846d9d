// The live status document of the port-8291 service: load, memory, uptime,
// flows and per-interface traffic that move with the time.
#include "router_state.h"

#include <cmath>

namespace {

// Hashes the name with 32-bit FNV-1a and folds it to 0.000 to 6.282 radians, just under one full
// turn. A name keeps its phase from call to call, so its curve runs on smoothly between requests.
double phaseOf(const std::string& name) {
    unsigned h = 2166136261u;
    for (char c : name) h = (h ^ static_cast<unsigned char>(c)) * 16777619u;
    return double(h % 6283) / 1000.0;
}

}  // namespace

std::string telemetryJson(RouterModel& m, double secondsSinceStart) {
    double t = secondsSinceStart < 0 ? 0 : secondsSinceStart;
    Json list = Json::array();
    for (const auto& i : m.interfaces) {
        double rx = 0, tx = 0;
        if (i.up && !i.disabled && i.trafficBps > 0) {
            double ph = phaseOf(i.name);
            // The two sines swing the rate between 0.55 and 1.05 times trafficBps, so rx, and tx
            // derived from it, stay above zero.
            rx = i.trafficBps * (0.8 + 0.2 * std::sin(t / 11.0 + ph) + 0.05 * std::sin(t / 1.7 + 2 * ph));
            // Downloads dominate on the uplink, uploads towards the LAN.
            tx = rx *
                 (i.name == "ether1" ? 0.18
                  : i.master.empty() ? 0.35
                                     : 1.6) *
                 (0.9 + 0.1 * std::sin(t / 5.0 + ph));
        }
        long rxb = std::lround(rx), txb = std::lround(tx);
        // Rates are in bits: 8,800,000 received bits per second are 1,100,000 bytes, or 1000
        // packets of 1100 bytes.
        list.push_back({{"name", i.name},
                        {"tx_bps", txb},
                        {"rx_bps", rxb},
                        {"tx_pps", std::lround(tx / 8 / 720)},
                        {"rx_pps", std::lround(rx / 8 / 1100)}});
    }
    Json doc = {{"ok", true},
                {"hostname", m.hostname},
                {"version", m.version},
                {"board", m.board},
                {"cpu_pct", cpuPct(t)},
                {"mem_used_kb", memUsedKb(t)},
                {"mem_total_kb", 1048576},
                {"uptime_sec", uptimeSeconds(m, t)},
                {"active_flows", std::lround(150 + 40 * std::sin(t / 20.0) + 12 * std::sin(t / 3.0))},
                {"interfaces", std::move(list)}};
    std::string out = doc.dump();
    // Must follow dump: the JSON library needs valid UTF-8, while the finished text may hold
    // single 8-bit bytes again.
    unmapOutputBytes(out);
    return out;
}
