// A table large enough that find and sort run on a worker: the window keeps its rows until the
// newest request's result comes, sorts by each column's value, and keeps equal cells in load order.
#include "frame_fixture.h"
#include "win_test_support.h"

#include <cstdlib>
#include <string>

#include "app/messages.h"
#include "app/worker_win32.h"
#include "views/view_ids.h"

namespace {

using namespace frametest;

constexpr int kRoutes = 30000;
constexpr int kDst = 0, kGateway = 1, kMetric = 4;

// Destinations whose text order is not their value order ("9.9.9.9" after "10..." as text),
// gateways and metrics with many equal cells.
std::string routesAnswer() {
    std::string answer = R"({"ok":true,"routes":[)";
    for (int i = 0; i < kRoutes; ++i) {
        if (i) answer += ',';
        const std::string dst = i == kRoutes / 2 ? "9.9.9.9/32"
                                                 : "10." + std::to_string(i % 7) + "." + std::to_string(i / 7 % 250) +
                                                       "." + std::to_string(i / 1750) + "/32";
        answer += R"({"dst":")" + dst + R"(","gateway":"192.0.2.)" + std::to_string(i % 3) +
                  R"(","dev":"ether1","protocol":"bgp","metric":)" + std::to_string(i % 25) + "}";
    }
    return answer + "]}";
}

class BigTable : public SignedInFrame {
protected:
    void SetUp() override {
        SignedInFrame::SetUp();
        router.answer("ip", routesAnswer());
        openFrame();
        SendMessageA(client(), WM_MDIRESTORE, reinterpret_cast<WPARAM>(views()[0]), 0);
        closeAll();
        command(406);
        routes = newestView();
        ASSERT_TRUE(routes && settle(60000));
        ASSERT_EQ(itemCount(routes), kRoutes);
    }
    ViewState& state() const { return stateOf(routes); }
    bool listSettled() {
        return pumpUntil([this] { return state().listTicket == 0; }, 30000);
    }
    void clickColumn(int column) {
        NMLISTVIEW click{};
        click.hdr = {state().listView, UINT_PTR(kViewListId), UINT(LVN_COLUMNCLICK)};
        click.iItem = -1;
        click.iSubItem = column;
        SendMessageA(routes, WM_NOTIFY, kViewListId, reinterpret_cast<LPARAM>(&click));
    }
    std::string cell(RowIndex row, int column) const { return std::string(state().table->cell(row, size_t(column))); }
    int headerFormat(int column) const {
        HWND header = reinterpret_cast<HWND>(SendMessageA(state().listView, LVM_GETHEADER, 0, 0));
        HDITEMW item{};
        item.mask = HDI_FORMAT;
        SendMessageW(header, HDM_GETITEMW, WPARAM(column), reinterpret_cast<LPARAM>(&item));
        return item.fmt & (HDF_SORTUP | HDF_SORTDOWN);
    }
    // The shown rows ordered by metric in the direction asked, equal metrics in load order.
    void expectMetricOrder(bool ascending) {
        const auto& rows = state().visibleRows;
        for (size_t i = 1; i < rows.size(); ++i) {
            const int before = std::atoi(cell(rows[i - 1], kMetric).c_str()), now = std::atoi(cell(rows[i], kMetric).c_str());
            ASSERT_TRUE(ascending ? before <= now : before >= now) << i;
            if (before == now) {
                ASSERT_LT(rows[i - 1], rows[i]) << i;
            }
        }
    }

    HWND routes = nullptr;
};

TEST_F(BigTable, FindRunsOnAWorkerAndTheNewestTextWins) {
    const std::string full = logintest::textOf(state().statusLabel);
    SetWindowTextA(state().findEdit, "10.3.");
    // The window did not wait: the old rows stay until the worker's result comes.
    EXPECT_NE(state().listTicket, 0u);
    EXPECT_EQ(itemCount(routes), kRoutes);
    SetWindowTextA(state().findEdit, "10.5.1");  // supersedes the first before its result is seen
    ASSERT_TRUE(listSettled());
    int expected = 0;
    for (int i = 0; i < kRoutes; ++i)
        if (i != kRoutes / 2 && i % 7 == 5 && std::to_string(i / 7 % 250).starts_with("1")) ++expected;
    ASSERT_EQ(itemCount(routes), expected);
    for (RowIndex row : state().visibleRows) ASSERT_TRUE(cell(row, kDst).starts_with("10.5.1")) << row;
    EXPECT_EQ(logintest::textOf(state().statusLabel), std::to_string(expected) + " of 30000 records");
    pump(200);  // the superseded result, if it comes now, changes nothing
    EXPECT_EQ(itemCount(routes), expected);

    SetWindowTextA(state().findEdit, "");
    ASSERT_TRUE(listSettled());
    EXPECT_EQ(logintest::textOf(state().statusLabel), full);

    // A window that goes away while its worker reads the table: the table lives until the worker ends.
    SetWindowTextA(state().findEdit, "192");
    clickColumn(kGateway);
    SendMessageA(client(), WM_MDIDESTROY, reinterpret_cast<WPARAM>(routes), 0);
    EXPECT_TRUE(pumpUntil([] { return runningWorkers() == 0; }, 30000));
    MSG stray;
    EXPECT_FALSE(PeekMessageA(&stray, nullptr, WM_VIEW_ROWS, WM_VIEW_ROWS, PM_NOREMOVE));
}

TEST_F(BigTable, ColumnsSortByValueStablyBothWaysWithTheArrow) {
    clickColumn(kMetric);
    ASSERT_TRUE(listSettled());
    expectMetricOrder(true);
    EXPECT_EQ(listCell(routes, 0, kMetric), "0");
    EXPECT_EQ(headerFormat(kMetric), HDF_SORTUP);
    EXPECT_EQ(headerFormat(kDst), 0);

    // The other direction reuses the column's kept order: no worker, and not the reverse.
    clickColumn(kMetric);
    EXPECT_EQ(state().listTicket, 0u);
    expectMetricOrder(false);
    EXPECT_EQ(listCell(routes, 0, kMetric), "24");
    EXPECT_EQ(headerFormat(kMetric), HDF_SORTDOWN);

    clickColumn(kDst);
    ASSERT_TRUE(listSettled());
    EXPECT_EQ(listCell(routes, 0, kDst), "9.9.9.9/32");  // by address, not as text
    EXPECT_EQ(listCell(routes, 1, kDst), "10.0.0.0/32");
    EXPECT_EQ(listCell(routes, 2, kDst), "10.0.0.1/32");
    EXPECT_EQ(headerFormat(kMetric), 0);
    EXPECT_EQ(headerFormat(kDst), HDF_SORTUP);

    // A find over the sorted table keeps the sort; equal gateways keep load order both ways.
    SetWindowTextA(state().findEdit, "10.6.");
    clickColumn(kGateway);
    ASSERT_TRUE(listSettled());
    for (bool ascending : {true, false}) {
        SCOPED_TRACE(ascending);
        const auto& rows = state().visibleRows;
        ASSERT_EQ(rows.size(), size_t(kRoutes / 7 - 1));  // every seventh row but 9.9.9.9
        for (size_t i = 1; i < rows.size(); ++i) {
            const std::string before = cell(rows[i - 1], kGateway), now = cell(rows[i], kGateway);
            ASSERT_TRUE(ascending ? before <= now : before >= now) << i;
            if (before == now) {
                ASSERT_LT(rows[i - 1], rows[i]) << i;
            }
        }
        clickColumn(kGateway);
        ASSERT_TRUE(listSettled());
    }

    // A reload drops the kept orders with the old table, and the sort applies to the new rows.
    ASSERT_FALSE(state().columnOrders.empty());
    SetWindowTextA(state().findEdit, "");
    SendMessageA(routes, WM_COMMAND, kViewRefreshId, 0);
    ASSERT_TRUE(settle(60000));
    ASSERT_TRUE(listSettled());
    EXPECT_EQ(state().sortColumn, kGateway);
    EXPECT_EQ(listCell(routes, 0, kGateway), "192.0.2.0");
    EXPECT_EQ(itemCount(routes), kRoutes);
}

}  // namespace
