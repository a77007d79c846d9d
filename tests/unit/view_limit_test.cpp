// Rows built from an answer stay within twice its size, and running out of
// memory while building them fails the load instead of the program.
#include <gtest/gtest.h>

#include <string>

#include "json/alloc_fault.h"
#include "json/json.h"
#include "view_test_util.h"

namespace {

// The element is pasted as raw JSON, so a string must bring its own quotes. arrayAnswer("routes",
// "0", 3) gives an ok answer whose routes are [0,0,0].
std::string arrayAnswer(std::string_view array, std::string_view element, size_t count) {
    std::string text = R"({"ok":true,")" + std::string(array) + R"(":[)";
    text.reserve(text.size() + count * (element.size() + 1) + 2);
    for (size_t i = 0; i < count; ++i) {
        if (i) text += ',';
        text += element;
    }
    return text + "]}";
}

class RowLimit : public ::testing::Test {
protected:
    void TearDown() override {
        // Zero switches the failing allocation off. The setting is shared by the program, so left
        // on it would break whichever test loads rows next.
        failAllocation(AllocSite::RowStore, 0);
        setFakeTransport(FakeHandler());
    }
};

TEST_F(RowLimit, RowsStopAtTheLimitWholeAndInOrder) {
    constexpr size_t kLimit = 200000;
    ViewTable table;
    table.setByteLimit(kLimit);
    size_t added = 0;
    // The count of 100000 ends the loop even if the limit is never reached. The increment still
    // runs after the row that passes the limit, so added includes that row.
    for (; added < 100000 && !table.overLimit(); ++added) {
        // The temporary RowBuilder lives for this statement alone, so the row is finished before
        // the footprint is read.
        RowBuilder(table).cell("fallback").cell("").cell(std::to_string(added));
        ASSERT_LE(table.memoryFootprint(), kLimit);
    }
    ASSERT_TRUE(table.overLimit());
    size_t rows = table.rowCount();
    EXPECT_EQ(rows, added - 1);  // the row that passed the limit is dropped whole
    // The last cell of a row holds its own index, so a lost or reordered row shows up in the
    // sample.
    for (size_t r = 0; r < rows; r += 997) {
        ASSERT_EQ(table.cellCount(r), 3u);
        EXPECT_EQ(table.cell(r, 2), std::to_string(r));
    }
    // The stores share the limit instead of one of them doubling into it.
    size_t used = table.text().size() + (rows * 3 + rows + 2) * sizeof(uint32_t);
    // used adds up the text and one 32-bit index per cell and per row, plus two more. It has to
    // pass 150000 of the 200000 bytes.
    EXPECT_GT(used, kLimit * 3 / 4);
    // Once past the limit, the table ignores further rows and file entries, even small ones that
    // might still fit.
    RowBuilder(table).cell("later");
    table.addFileEntry({"/later", true, false});
    EXPECT_EQ(table.rowCount(), rows);
    EXPECT_TRUE(table.fileEntries.empty());
    table.clear();
    EXPECT_FALSE(table.overLimit());
    RowBuilder(table).cell(std::string(kLimit, 'x'));  // no limit after clear
    EXPECT_EQ(table.rowCount(), 1u);
}

TEST_F(RowLimit, AnswersPastTheirBudgetFailTheLoad) {
    // A bare "abcdef" costs 9 bytes with its comma, but as a route it becomes default, connected
    // and 0: 17 bytes of text plus six 32-bit indexes, 41 in all, well over twice its size.
    const struct {
        const char* label;
        std::string_view key;
        std::string answer;
        bool parses;  // false: the reader refuses it; true: it is the rows that pass the limit
    } cases[] = {
        {"commas", "routes", R"({"ok":true,"routes":[)" + std::string(4 << 20, ','), false},
        {"zeros", "routes", arrayAnswer("routes", "0", 2 << 20), false},
        // Every element is a row of fallbacks.
        {"short strings as routes", "routes", arrayAnswer("routes", R"("abcdef")", 250000), true},
        {"short strings as interfaces", "interfaces", arrayAnswer("interfaces", R"("abcdef")", 150000), true},
        {"short strings as files", "files", arrayAnswer("items", R"("abcdef")", 100000), true},
        {"files with a path each", "files", arrayAnswer("items", R"({"path":"/flash/a.txt"})", 150000), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // Parsing separately shows which stage gives up; the table reports the same message for
        // both.
        EXPECT_EQ(parseJson(c.answer).cutShort(), !c.parses);
        ViewTable table = populateFrom(c.key, c.answer);
        EXPECT_EQ(table.statusMessage, "Unable to load router data.");
        EXPECT_EQ(table.rowCount(), 0u);
        EXPECT_TRUE(table.fileEntries.empty());
        // A failed load may keep no more memory than an empty answer is allowed.
        EXPECT_LE(table.memoryFootprint(), rowByteLimit(0));
    }
}

TEST_F(RowLimit, RealAnswersStayWithinTheirLimit) {
    const std::string file = R"({"name":"backup-2024.backup","type":"file","size":48213,"modified":"2024-05-01 12:00",)"
                             R"("path":"/storage/backup-2024.backup","removable":true,"restorable":true})";
    const struct {
        std::string_view key;
        std::string answer;
        size_t rows;
    } cases[] = {
        {"routes",
         arrayAnswer("routes",
                     R"({"dst":"100.64.0.0/30","gateway":"10.20.0.2","dev":"wg-site","protocol":"bgp","metric":20})",
                     200000),
         200000},
        // The memory the last load left behind does not count against a small answer.
        {"files", arrayAnswer("items", file, 10), 10},
        {"files", arrayAnswer("items", file, 50000), 50000},
        {"log", arrayAnswer("lines", R"("2024-05-01 12:00:01 system,info router rebooted")", 100000), 100000},
        {"resources", "", 0},  // no answer: the labels with their fallbacks
    };
    ViewTable table;  // one window, loaded again and again
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        setFakeTransport(fakeAnswer(c.answer));
        populateTable(c.key, table);
        EXPECT_GT(table.rowCount(), 0u);
        // A zero in the case leaves the exact count open; the check above still requires some
        // rows.
        if (c.rows) {
            EXPECT_EQ(table.rowCount(), c.rows);
        }
        // The limit comes from the current answer alone, so ten files are measured strictly even
        // right after 200000 routes.
        EXPECT_LE(table.memoryFootprint(), rowByteLimit(c.answer.size()));
    }
}

// Makes the first allocation fail, then the second, and so on until a load gets through. Each
// failed load must be all or nothing: the general message, no rows and no file entries.
TEST_F(RowLimit, AnyFailedAllocationFailsTheLoad) {
    std::string answer =
        arrayAnswer("items", R"({"name":"a file name","path":"/storage/a file with a long name"})", 3000);
    const size_t whole = populateFrom("files", answer).rowCount();
    ASSERT_EQ(whole, 3000u);
    uint64_t failing = 1;
    for (; failing < 1000; ++failing) {
        failAllocation(AllocSite::RowStore, failing);
        ViewTable table = populateFrom("files", answer);
        // No message means the load finished before reaching the chosen allocation, so every point
        // of failure has been tried.
        if (table.statusMessage.empty()) {
            EXPECT_EQ(table.rowCount(), whole);
            EXPECT_EQ(table.fileEntries.size(), whole);
            break;
        }
        EXPECT_EQ(table.statusMessage, "Unable to load router data.") << failing;
        EXPECT_EQ(table.rowCount(), 0u) << failing;
        EXPECT_TRUE(table.fileEntries.empty()) << failing;
    }
    failAllocation(AllocSite::RowStore, 0);
    // More than 10 shows that failures really were injected; less than 1000 shows the loop ended
    // through the break.
    EXPECT_GT(failing, 10u);
    EXPECT_LT(failing, 1000u);
}

}  // namespace
