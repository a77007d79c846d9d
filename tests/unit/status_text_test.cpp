// The live status line and the live interface rates.
#include <gtest/gtest.h>

#include <string>

#include "frame/status_text.h"
#include "views/interface_rates.h"

namespace {

std::string status(const std::string& json) { return statusText(parseJson(json).root(), "admin", "10.0.0.1"); }

TEST(StatusText, FormatFallbacksAndCut) {
    // Worked values: 524288 KB / 1048576 is 0.50 GiB and 2097152 KB is 2.0 GiB; 90061 s is 86400 +
    // 3600 + 60 + 1, shown as 1d 01:01:01; 7.6 rounds to 8%.
    const std::string expected =
        "  admin@10.0.0.1 (gw1)   |   CPU: 8%   |   RAM: 0.50 / 2.0 GiB   |   Uptime: 1d 01:01:01   |   "
        "Flows: 12   |   Native Quillet :8291";
    EXPECT_EQ(status(R"({"ok":true,"mem_used_kb":524288,"mem_total_kb":2097152,"uptime_sec":90061,)"
                     R"("cpu_pct":7.6,"active_flows":12,"hostname":"gw1"})"),
              expected);
    // Numbers sent as strings read the same.
    EXPECT_EQ(status(R"({"mem_used_kb":"524288","mem_total_kb":"2097152","uptime_sec":"90061.9",)"
                     R"("cpu_pct":"7.6","active_flows":"12","hostname":"gw1"})"),
              expected);
    EXPECT_EQ(status("{}"),
              "  admin@10.0.0.1 (TessalyOS)   |   CPU: 0%   |   RAM: 0.00 / 0.0 GiB   |   Uptime: 0d 00:00:00   |   "
              "Flows: 0   |   Native Quillet :8291");
    // Hostile numbers: no negative clock fields, no overrun.
    for (const char* uptime : {"-5", "1e300", "-1e300", "\"nan\""}) {
        // The value is pasted in as it is, so the first three arrive as JSON numbers and nan,
        // which brings its own quotes, as a string.
        std::string text = status(std::string(R"({"uptime_sec":)") + uptime + "}");
        EXPECT_NE(text.find("Uptime: 0d 00:00:00"), std::string::npos) << uptime;
    }
    std::string huge = status(R"({"cpu_pct":1e300,"hostname":")" + std::string(400, 'h') + "\"}");
    // The 400-byte name alone passes the limit, so the line is cut to 255 bytes.
    EXPECT_EQ(huge.size(), 255u);
}

TEST(InterfaceRates, ShownRowsMatchedByNameInPlace) {
    ViewTable table;
    auto row = [&](const char* name) {
        RowBuilder(table)
            .cell("R")
            .cell(name)
            .cell("Ethernet")
            .cell("1500")
            .cell("")
            .cell("")
            .cell("")
            .cell("")
            .cell("UP")
            .cell("note");
    };
    row("ether1");
    row("ether2");
    row("wlan1");
    RowBuilder(table).cell("R").cell("short");  // too few cells: left alone
    JsonDocument telemetry = parseJson(R"({"interfaces":[
        {"name":"ether1","tx_bps":2500000,"rx_bps":999,"tx_pps":12,"rx_pps":"7"},
        {"name":"ether2","tx_bps":1},
        {"name":"ether2","tx_bps":1500,"rx_bps":1e9,"tx_pps":1.5},
        {"name":"short","tx_bps":5}]})");
    // These are row numbers of the table, not positions in the list, and need not be ascending.
    const RowIndex shown[] = {1, 0, 3};  // wlan1 is filtered out of the list
    EXPECT_TRUE(applyInterfaceRates(table, shown, telemetry.root()));
    auto rates = [&](size_t r) {
        std::string text;
        // The bar after each cell keeps empty cells countable: four empty ones read ||||.
        for (size_t c = 4; c <= 7; ++c) text += std::string(table.cell(r, c)) + "|";
        return text;
    };
    EXPECT_EQ(rates(0), "2.50 Mbps|999 bps|12|7|");
    // 1500 shows as 1.5 kbps and 1e9 as 1.00 Gbps; the entry has no rx_pps, so that cell is empty.
    EXPECT_EQ(rates(1), "1.5 kbps|1.00 Gbps|1.5||");  // the later entry of the name
    EXPECT_EQ(rates(2), "||||");
    EXPECT_EQ(table.cell(0, 9), "note");
    EXPECT_EQ(table.cellCount(3), 2u);

    // An object where the array belongs makes the call return false.
    EXPECT_FALSE(applyInterfaceRates(table, shown, parseJson(R"({"interfaces":{}})").root()));
}

}  // namespace
