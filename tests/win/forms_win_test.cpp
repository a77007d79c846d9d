// Record forms and file operations of the view window against the stand-in router: the prompt, the
// confirmations, the common file dialogs, and views closed while a modal step waits.
#include "frame_fixture.h"
#include "modal_steps.h"
#include "win_test_support.h"

#include <atomic>

#include "frame/frame_win32.h"
#include "json/json.h"
#include "login/prompt_win32.h"
#include "views/view_ids.h"

namespace {

using namespace frametest;

// Two of the four routes use wg1, one with a gateway and one without, so a find for "wg1" leaves
// two rows and removing them covers both shapes of the request body.
constexpr const char* kIpAnswer =
    R"({"ok":true,"addresses":[],"routes":[)"
    R"({"dst":"default","gateway":"203.0.113.1","dev":"ether1","protocol":"static","metric":1},)"
    R"({"dst":"10.20.0.0/30","dev":"wg1","protocol":"kernel"},)"
    R"({"dst":"10.30.0.0/24","gateway":"10.20.0.2","dev":"wg1","protocol":"static","metric":10},)"
    R"({"dst":"192.168.88.0/24","dev":"bridge","protocol":"kernel"}]})";

// The entries differ in what they allow, in list order: item 0 can be downloaded and removed, item
// 1 can also be restored, item 2 has a path but is not removable, and item 3 has no path, so
// nothing can be done with it.
constexpr const char* kFilesAnswer =
    R"({"ok":true,"items":[)"
    R"({"name":"notes.txt","type":"file","size":12,"path":"/flash/notes.txt","removable":true},)"
    R"({"name":"nightly.backup","type":"backup","size":900,"path":"/flash/nightly.backup","removable":true,)"
    R"("restorable":true},)"
    R"({"name":"config","type":"directory","path":"/etc/config","removable":false},)"
    R"({"name":"ghost","type":"file"}]})";

std::vector<std::string> madeFolders;  // removed after each test

// GetTempPathA returns a path that ends in a backslash, so the folder name follows it directly.
// The process id is the same for a whole run, so each caller has to pass a name of its own.
std::string tempFolder(const std::string& name) {
    char buffer[MAX_PATH] = {};
    GetTempPathA(sizeof buffer, buffer);
    std::string folder = std::string(buffer) + "tes-forms-" + std::to_string(GetCurrentProcessId()) + "-" + name;
    CreateDirectoryA(folder.c_str(), nullptr);
    // Recorded as soon as it is made, so TearDown removes it even when a failing ASSERT ends the
    // test early. Folders a test makes inside it need no entry, since removeTree descends.
    madeFolders.push_back(folder);
    return folder;
}

// Works depth first, because RemoveDirectoryA only removes an empty directory. A folder that
// cannot be searched goes straight to that last call.
void removeTree(const std::string& folder) {
    WIN32_FIND_DATAA entry;
    HANDLE search = FindFirstFileA((folder + "\\*").c_str(), &entry);
    if (search != INVALID_HANDLE_VALUE) {
        do {
            const std::string name = entry.cFileName;
            // Following ".." would climb out of the folder and delete its neighbours. The continue
            // still reaches the loop condition, so the search moves on to the next entry.
            if (name == "." || name == "..") continue;
            const std::string path = folder + "\\" + name;
            if (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
                removeTree(path);
            else
                DeleteFileA(path.c_str());
        } while (FindNextFileA(search, &entry));
        // Closed before the folder is removed, as an open search handle can keep a directory from
        // going away.
        FindClose(search);
    }
    RemoveDirectoryA(folder.c_str());
}

// Binary mode keeps line feeds from being widened to CR LF, so the size on disk is the size of the
// string. The stream is a temporary: it is flushed and closed at the end of the statement, before
// a dialog looks for the file.
void writeFile(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary).write(bytes.data(), std::streamsize(bytes.size()));
}

// Lists files and subfolders alike, without the two dot entries. The result is empty for an empty
// folder and also for one that cannot be searched, so a check for emptiness alone would not prove
// that the folder exists.
std::vector<std::string> folderEntries(const std::string& folder) {
    std::vector<std::string> names;
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA((folder + "\\*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return names;
    do {
        if (std::string(found.cFileName) != "." && std::string(found.cFileName) != "..")
            names.push_back(found.cFileName);
    } while (FindNextFileA(search, &found));
    FindClose(search);
    return names;
}

// Keeps a single view open at a time and drives it through its window messages. Tests set the
// router's answers first, then call open(), which returns only once the first load is in.
class Forms : public SignedInFrame {
protected:
    // Left behind, a test's files would be found by whatever else later uses this Wine prefix.
    void TearDown() override {
        // The base class destroys the frame, so its windows are gone before the files they worked
        // on are deleted.
        SignedInFrame::TearDown();
        for (const std::string& folder : madeFolders) removeTree(folder);
        // The list is shared by all tests of the process, so without this a later TearDown would
        // go through the same folders again.
        madeFolders.clear();
    }
    // One frame at a time: the frame is a process-wide window.
    HWND open(const char* title, const char* key) {
        // The frame is made by the first call and reused until a test sets the pointer back to
        // null. Taking views()[0] relies on the new frame having opened a view by itself.
        if (!frame) {
            openFrame();
            SendMessageA(client(), WM_MDIRESTORE, reinterpret_cast<WPARAM>(views()[0]), 0);
        }
        // Closing first makes newestView() unambiguous below. It also means that a handle from an
        // earlier open() is dead after the next one.
        closeAll();
        openView(title, key, 760, 420);
        // The pump handles messages already waiting, and settle then waits until no view has a
        // load out, so the list is filled when the handle is returned.
        pump(20);
        settle();
        return newestView();
    }
    // Sends the command straight to the view, so a disabled button does not hold it back and the
    // handler's own checks get tested. The call returns only when the handler is done; if that
    // opens a modal window, the call has to run inside drive, whose steps answer it.
    static void click(HWND view, int id) { SendMessageA(view, WM_COMMAND, id, 0); }
    static void select(HWND view, int item) { wintest::selectItem(stateOf(view).listView, item); }
    // GetDlgItem gives null for a button the view does not have, and that reads as disabled here.
    static bool enabled(HWND view, int id) { return IsWindowEnabled(GetDlgItem(view, id)); }
    // Builds the notification a list view sends its parent when a header is clicked, where the
    // item is -1 because no row is involved. A second call for the same column turns the order
    // round.
    static void sortBy(HWND view, int column) {
        NMLISTVIEW click{};
        click.hdr = {stateOf(view).listView, UINT_PTR(kViewListId), UINT(LVN_COLUMNCLICK)};
        click.iItem = -1;
        click.iSubItem = column;
        SendMessageA(view, WM_NOTIFY, kViewListId, reinterpret_cast<LPARAM>(&click));
    }
};

TEST_F(Forms, AddSendsThePromptValuesAndReloads) {
    router.answer("ip", kIpAnswer);
    router.answer("ip_route_add", R"({"ok":true})");
    HWND view = open("IP Routes", "routes");
    EXPECT_TRUE(enabled(view, kViewAddId));
    // Taken after open(), which has loaded the view already, so the later checks compare with this
    // count and not with zero.
    const int loads = router.requests("ip");
    std::vector<std::string> shown;
    ASSERT_TRUE(drive([&] { click(view, kViewAddId); },
                      {answerPrompt("Add router record", {"10.9.0.0/16", "", "wg\"1\\", ""}, true, &shown)}));
    // Holds what the fields showed when the prompt opened, before the step typed into them.
    EXPECT_EQ(shown, (std::vector<std::string>{"", "", "", ""}));
    EXPECT_EQ(router.lastBody("ip_route_add"),
              R"({"dst":"10.9.0.0/16","gateway":"","interface":"wg\"1\\","metric":""})");
    EXPECT_EQ(router.requests("ip"), loads + 1);

    // The same prompt, cancelled: the add count stays at the one from before, and the view is not
    // reloaded.
    ASSERT_TRUE(drive([&] { click(view, kViewAddId); }, {answerPrompt("Add router record", {"x"}, false)}));
    EXPECT_EQ(router.requests("ip_route_add"), 1);
    EXPECT_EQ(router.requests("ip"), loads + 1);
}

TEST_F(Forms, MaskedFieldsAndTheBackupForm) {
    router.answer("sys_users", R"({"ok":true,"users":[]})");
    router.answer("sys_user_add", R"({"ok":true})");
    HWND users = open("Users", "users");
    LONG passwordStyle = 0;
    std::vector<std::string> shown;
    ASSERT_TRUE(drive([&] { click(users, kViewAddId); },
                      {answerPrompt("Add router record", {"ops", "p\"w d"}, true, &shown, [&](HWND prompt) {
                          // The style has to be read in this callback, while the prompt still
                          // exists; after drive returns its windows are gone.
                          passwordStyle = GetWindowLongA(wintest::promptField(prompt, 1), GWL_STYLE);
                      })}));
    EXPECT_TRUE(passwordStyle & ES_PASSWORD);
    // The group starts as "read". Only the first two fields are typed over, so that default has to
    // reach the request body unchanged.
    EXPECT_EQ(shown, (std::vector<std::string>{"", "", "read", "", ""}));
    EXPECT_EQ(router.lastBody("sys_user_add"),
              R"({"username":"ops","password":"p\"w d","group":"read","allowed_address":"","comment":""})");

    router.answer("files", kFilesAnswer);
    router.answer("file_backup", R"({"ok":true})");
    HWND files = open("Files", "files");
    ASSERT_TRUE(drive([&] { click(files, kViewAddId); }, {answerPrompt("Create router backup", {}, true, &shown)}));
    // The backup form has one field, and leaving it empty still sends the request, with an empty
    // name.
    EXPECT_EQ(shown, std::vector<std::string>{""});
    EXPECT_EQ(router.lastBody("file_backup"), R"({"name":""})");
}

// Sorts replies to an add into three outcomes: success reloads the view, a refusal opens the form
// again with the reason, and a reply that cannot be read ends in a box, because the change may or
// may not have been made.
TEST_F(Forms, RouterOperationJudgesTheReply) {
    router.answer("ip", kIpAnswer);
    HWND view = open("IP Routes", "routes");
    const char* unknown = "The router did not confirm the change.\nRefresh the view to see whether it was made.";
    // The value of ok is read loosely: the string "1" counts as success, while "yes" does not and
    // gets the general message. An error given as the number 404 is shown as the text "404".
    struct Case {
        const char* reply;
        const char* box;  // null: success, the view reloads
        bool reopens;     // a refusal: the form opens again with the reason above its fields
    } cases[] = {
        {R"({"ok":false,"error":"name exists"})", "name exists", true},
        {R"({"ok":0,"error":404})", "404", true},
        {R"({"ok":"1"})", nullptr, false},
        {R"({"ok":"yes"})", "The router did not confirm the change.", true},
        {"", unknown, false},
        {"<html>", unknown, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reply);
        router.answer("ip_route_add", c.reply);
        const int loads = router.requests("ip");
        std::string text;
        std::vector<std::string> again;
        HWND first = nullptr;
        std::vector<Step> steps{
            answerPrompt("Add router record", {"10.1.0.0/16"}, true, nullptr, [&](HWND prompt) { first = prompt; })};
        // Both prompts have the same title, so without this wait the next step could answer the
        // first prompt again. The handle is still null when this list is built and is filled in
        // when the first step runs.
        if (c.reopens) steps.push_back(waitGone(first));
        if (c.reopens)
            steps.push_back(answerPrompt("Add router record", {}, false, &again, [&](HWND prompt) {
                text = wintest::textOf(GetDlgItem(prompt, kPromptNoteId));
            }));
        else if (c.box)
            steps.push_back(pressBox("Router operation", IDOK, &text));
        ASSERT_TRUE(drive([&] { click(view, kViewAddId); }, steps));
        // On success no step writes to text, so it must still be empty.
        EXPECT_EQ(text, c.box ? c.box : "");
        if (c.reopens) {
            // The form comes back with the one typed value in its place and the other three fields
            // still empty.
            EXPECT_EQ(again, (std::vector<std::string>{"10.1.0.0/16", "", "", ""}));
        }
        // Only success reloads. After a refusal or an unreadable reply the count must stay as it
        // was, which is why the box tells the operator to refresh.
        EXPECT_EQ(router.requests("ip"), loads + (c.box ? 0 : 1));
    }
}

TEST_F(Forms, RefusedAddOpensAgainWithWhatWasTyped) {
    router.answer("sys_users", R"({"ok":true,"users":[]})");
    router.answer("sys_user_add", R"({"ok":false,"error":"user ops exists"})");
    HWND users = open("Users", "users");
    std::vector<std::string> again;
    std::string note;
    LONG passwordStyle = 0;
    // Reads the note and the password style from the reopened prompt, to show that the field is
    // still masked when it comes back filled in.
    auto reopened = [&](HWND prompt) {
        note = wintest::textOf(GetDlgItem(prompt, kPromptNoteId));
        passwordStyle = GetWindowLongA(wintest::promptField(prompt, 1), GWL_STYLE);
    };
    // Typed once, refused, sent again as it came back with one field changed, refused, then cancelled.
    HWND first = nullptr, second = nullptr;
    ASSERT_TRUE(drive([&] { click(users, kViewAddId); },
                      {answerPrompt("Add router record", {"ops", "s3cret", "full"}, true, nullptr,
                                    [&](HWND prompt) { first = prompt; }),
                       waitGone(first),
                       answerPrompt("Add router record", {"ops2"}, true, &again,
                                    [&](HWND prompt) {
                                        second = prompt;
                                        reopened(prompt);
                                    }),
                       waitGone(second), answerPrompt("Add router record", {}, false)}));
    EXPECT_EQ(note, "user ops exists");
    EXPECT_TRUE(passwordStyle & ES_PASSWORD);
    // Read from the second prompt before "ops2" was typed, so this is what the first refusal
    // handed back, password included.
    EXPECT_EQ(again, (std::vector<std::string>{"ops", "s3cret", "full", "", ""}));
    // The first attempt and the changed one; cancelling the third prompt sends nothing.
    EXPECT_EQ(router.requests("sys_user_add"), 2);
    // The step replaced only the username, so the other values in this body are the ones the form
    // carried over from the refused attempt.
    EXPECT_EQ(router.lastBody("sys_user_add"),
              R"({"username":"ops2","password":"s3cret","group":"full","allowed_address":"","comment":""})");
    // Gives a fourth prompt 100 ms to appear: cancelling has to end the round of reopening.
    EXPECT_EQ(wintest::waitForWindow(kPromptClass, "Add router record", 100), nullptr);
}

TEST_F(Forms, RemoveActsOnTheRowTheSelectedItemShows) {
    router.answer("ip", kIpAnswer);
    router.answer("ip_route_del", R"({"ok":true})");
    HWND view = open("IP Routes", "routes");
    ViewState& state = stateOf(view);
    // Filtering and sorting separate list positions from the order of the answer. Afterwards item
    // 0 shows the answer's third route and item 1 its second, so a handler that used the item
    // number as a row number would remove the default route for item 0.
    SetWindowTextA(state.findEdit, "wg1");  // the two wg1 routes
    sortBy(view, 0);
    sortBy(view, 0);  // descending: 10.30.0.0/24 first
    ASSERT_EQ(itemCount(view), 2);
    ASSERT_EQ(listCell(view, 1, 0), "10.20.0.0/30");

    select(view, 1);
    std::string question;
    // Answering No must leave the router alone; the request count below is still zero.
    ASSERT_TRUE(drive([&] { click(view, kViewRemoveId); }, {pressBox("Remove record", IDNO, &question)}));
    EXPECT_EQ(question, "Remove the selected router record?");
    EXPECT_EQ(router.requests("ip_route_del"), 0);

    select(view, 1);  // a connected route: no gateway
    ASSERT_TRUE(drive([&] { click(view, kViewRemoveId); }, {pressBox("Remove record", IDYES)}));
    // The answer gives this route no gateway, and the request says so with an empty string instead
    // of leaving the field out.
    EXPECT_EQ(router.lastBody("ip_route_del"), R"({"dst":"10.20.0.0/30","gateway":""})");

    // The removal reloaded the view, and the router still answers with the same routes. Picking
    // item 0 therefore also checks that the find text and the descending order outlive a reload.
    select(view, 0);
    ASSERT_TRUE(drive([&] { click(view, kViewRemoveId); }, {pressBox("Remove record", IDYES)}));
    EXPECT_EQ(router.lastBody("ip_route_del"), R"({"dst":"10.30.0.0/24","gateway":"10.20.0.2"})");

    // The click below runs outside drive, as no question is expected: nothing would be there to
    // answer one.
    const int sent = router.requests("ip_route_del");
    click(view, kViewRemoveId);  // the reload cleared the selection: nothing to remove
    EXPECT_EQ(router.requests("ip_route_del"), sent);
}

TEST_F(Forms, UsersRemoveTheNameNotTheFlag) {
    router.answer("sys_users", R"({"ok":true,"users":[{"username":"admin","group":"full"},)"
                               R"({"username":"guest","group":"read","disabled":true}]})");
    router.answer("sys_user_del", R"({"ok":true})");
    HWND users = open("Users", "users");
    ASSERT_EQ(itemCount(users), 2);
    select(users, 1);
    ASSERT_TRUE(drive([&] { click(users, kViewRemoveId); }, {pressBox("Remove record", IDYES)}));
    // The name is in column 1, so a body built from the first column would not match. The row can
    // still be read after the removal because the router goes on giving the same two users.
    EXPECT_EQ(router.lastBody("sys_user_del"), R"({"username":")" + listCell(users, 1, 1) + "\"}");
    EXPECT_EQ(listCell(users, 1, 1), "guest");
}

TEST_F(Forms, FilesButtonsFollowTheSelectedEntry) {
    router.answer("files", kFilesAnswer);
    HWND view = open("Files", "files");
    ASSERT_EQ(itemCount(view), 4);
    // Item -1 stands for no selection. The directory at item 2 can be downloaded though it cannot
    // be removed, so the buttons do not simply follow each other.
    struct Case {
        int item;
        bool download, restore, remove;
    } cases[] = {{-1, false, false, false},
                 {0, true, false, true},
                 {1, true, true, true},
                 {2, true, false, false},
                 {3, false, false, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.item);
        LVITEMA none{};
        none.stateMask = LVIS_SELECTED;
        // Item -1 addresses every row, and a zero state under this mask clears the selection and
        // nothing else. Each case so starts without the row chosen by the one before.
        SendMessageA(stateOf(view).listView, LVM_SETITEMSTATE, WPARAM(-1), reinterpret_cast<LPARAM>(&none));
        if (c.item >= 0) select(view, c.item);
        pump(20);
        EXPECT_EQ(enabled(view, kViewDownloadId), c.download);
        EXPECT_EQ(enabled(view, kViewRestoreId), c.restore);
        EXPECT_EQ(enabled(view, kViewRemoveId), c.remove);
    }
    select(view, 1);
    click(view, kViewRefreshId);  // a reload drops the selection and what it enabled
    settle();
    // All three act on an entry and need a selection; adding and uploading do not, so those two
    // stay enabled below.
    EXPECT_FALSE(enabled(view, kViewDownloadId) || enabled(view, kViewRestoreId) || enabled(view, kViewRemoveId));
    EXPECT_TRUE(enabled(view, kViewAddId));
    EXPECT_TRUE(enabled(view, kViewUploadId));
}

TEST_F(Forms, RemoveAndCommentNeedASelectedRow) {
    router.answer("ip", kIpAnswer);
    // One view with a Remove button and one with a Comment button, both bound by the same rule.
    // The interfaces come from the answer set in the fixture's SetUp.
    struct Case {
        const char* title;
        const char* key;
        int button;
        const char* hidingFind;  // a find text that leaves no row
    } cases[] = {{"IP Routes", "routes", kViewRemoveId, "no such route"},
                 {"Interfaces", "interfaces", kViewCommentId, "no such interface"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        HWND view = open(c.title, c.key);
        ASSERT_GT(itemCount(view), 0);
        EXPECT_FALSE(enabled(view, c.button));
        select(view, 0);
        pump(20);
        EXPECT_TRUE(enabled(view, c.button));
        // Hiding the selected row has to take the selection with it, or the button would act on a
        // row the operator can no longer see.
        SetWindowTextA(stateOf(view).findEdit, c.hidingFind);
        pump(20);
        EXPECT_FALSE(enabled(view, c.button));
        SetWindowTextA(stateOf(view).findEdit, "");
        select(view, 0);
        pump(20);
        // Stops the test if the button is not enabled again, since the check after the refresh
        // would then pass without showing anything.
        ASSERT_TRUE(enabled(view, c.button));
        click(view, kViewRefreshId);  // the reload drops the selection
        settle();
        EXPECT_FALSE(enabled(view, c.button));
        EXPECT_TRUE(enabled(view, kViewRefreshId));
    }
}

TEST_F(Forms, UploadThenDownloadTheSameBytes) {
    router.answer("files", kFilesAnswer);
    router.answer("file_upload", R"({"ok":true})");
    HWND view = open("Files", "files");
    const std::string folder = tempFolder("roundtrip");
    std::string bytes;
    // Because 37 is odd, the pattern runs through all 256 byte values before it repeats, starting
    // 11, 48, 85. Zero bytes, line ends and values above 127 are thus included, and text-mode or
    // zero-terminated handling would show.
    for (int i = 0; i < 3000; ++i) bytes.push_back(char((i * 37 + 11) & 0xFF));
    writeFile(folder + "\\round.bin", bytes);
    const int loads = router.requests("files");
    ASSERT_TRUE(drive([&] { click(view, kViewUploadId); }, {chooseFile("Open", folder + "\\round.bin")}));
    ASSERT_EQ(router.requests("file_upload"), 1);
    JsonDocument upload = parseJson(router.lastBody("file_upload"));
    // The request carries the bare file name, without the local folder it was chosen from.
    EXPECT_EQ(upload.get("name").asString(""), "round.bin");
    EXPECT_EQ(base64Decode(upload.get("content_b64").asString("")), bytes);
    EXPECT_EQ(router.requests("files"), loads + 1);

    // Replies with the content just uploaded, but under the name round.bin, while the selected row
    // is notes.txt. The checks below can then tell the two sources apart: the path comes from the
    // row, the proposed name from the reply.
    router.answer("file_download",
                  R"({"ok":true,"name":"round.bin","content_b64":")" + upload.get("content_b64").asString("") + "\"}");
    select(view, 0);
    std::string proposed;
    ASSERT_TRUE(
        drive([&] { click(view, kViewDownloadId); }, {chooseFile("Save As", folder + "\\back.bin", &proposed)}));
    EXPECT_EQ(router.lastBody("file_download"), R"({"path":"/flash/notes.txt"})");
    EXPECT_EQ(proposed, "round.bin");
    EXPECT_EQ(readFile(folder + "\\back.bin"), bytes);
    EXPECT_EQ(folderEntries(folder).size(), 2u);  // no temporary file left behind
}

TEST_F(Forms, UploadSizeAndBodyLimits) {
    router.answer("files", kFilesAnswer);
    router.answer("file_upload", R"({"ok":true})");
    HWND view = open("Files", "files");
    const std::string folder = tempFolder("limits");
    // Lives as long as the test because the table below keeps pointers into it.
    const std::string tooBig =
        "Select a nonempty file smaller than 48 KiB. The router accepts up to 64 KiB after encoding.";
    // Base64 turns every 3 bytes, or a rest of them, into 4 characters. 49152 bytes fail the size
    // check itself. 49151 pass it but encode to 16384 * 4 = 65536, the whole 64 KiB before the
    // JSON around them is counted. 48800 encode to 16267 * 4 = 65068, which leaves 468 bytes for
    // the rest of the body.
    struct Case {
        const char* name;
        size_t size;
        const char* box;
    } cases[] = {
        {"empty.bin", 0, tooBig.c_str()},
        {"big.bin", 49152, tooBig.c_str()},
        {"edge.bin", 49151, "The encoded file exceeds the router's 64 KiB upload limit."},
        {"fits.bin", 48800, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        writeFile(folder + "\\" + c.name, std::string(c.size, 'z'));
        const int sent = router.requests("file_upload");
        std::string text;
        std::vector<Step> steps{chooseFile("Open", folder + "\\" + c.name)};
        if (c.box) steps.push_back(pressBox("Upload file", IDOK, &text));
        ASSERT_TRUE(drive([&] { click(view, kViewUploadId); }, steps));
        EXPECT_EQ(text, c.box ? c.box : "");
        // A refused file must be stopped before the request, so only the one that fits raises the
        // count.
        EXPECT_EQ(router.requests("file_upload"), sent + (c.box ? 0 : 1));
    }
}

TEST_F(Forms, HostileDownloadNameLandsInTheChosenFolder) {
    router.answer("files", kFilesAnswer);
    router.answer("file_download", R"({"ok":true,"name":"..\\..\\evil.bat","content_b64":"ZWNobyBoaQ=="})");
    HWND view = open("Files", "files");
    // The chosen folder lies inside another folder of the test, so the last check can see whether
    // anything was written beside it.
    const std::string parent = tempFolder("hostile");
    const std::string folder = parent + "\\inner";
    CreateDirectoryA(folder.c_str(), nullptr);
    select(view, 0);
    std::string proposed;
    // The operator picks the folder and keeps the proposed name.
    Step keepName = [&] {
        HWND dialog = visibleDialog("Save As");
        if (!dialog) return false;
        proposed = wintest::textOf(fileNameBox(dialog));
        std::string path = folder + "\\" + proposed;
        SendMessageA(fileNameBox(dialog), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(path.c_str()));
        // Posted, not sent, so the step returns before the dialog acts on the button and closes.
        PostMessageA(dialog, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), LPARAM(GetDlgItem(dialog, IDOK)));
        return true;
    };
    ASSERT_TRUE(drive([&] { click(view, kViewDownloadId); }, {keepName}));
    EXPECT_EQ(proposed, "evil.bat");
    EXPECT_EQ(readFile(folder + "\\evil.bat"), "echo hi");
    EXPECT_EQ(folderEntries(parent), std::vector<std::string>{"inner"});
}

TEST_F(Forms, DownloadRefusalsTouchNoFile) {
    router.answer("files", kFilesAnswer);
    HWND view = open("Files", "files");
    // Without an error text the general message is shown, and a reply that says ok but has no
    // content counts as a refusal too.
    struct Case {
        const char* reply;
        const char* box;
    } cases[] = {
        {R"({"ok":false,"error":"no such file"})", "no such file"},
        {R"({"ok":false})", "The router could not provide this file."},
        {R"({"ok":true,"name":"a.txt"})", "The router could not provide this file."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reply);
        router.answer("file_download", c.reply);
        select(view, 0);
        std::string text;
        // The message box is the only step, so a refusal has to be reported in place of the Save
        // As dialog, before a destination is asked for.
        ASSERT_TRUE(drive([&] { click(view, kViewDownloadId); }, {pressBox("Download", IDOK, &text)}));
        EXPECT_EQ(text, c.box);
    }
}

TEST_F(Forms, FailedWriteKeepsTheOldFile) {
    router.answer("files", kFilesAnswer);
    router.answer("file_download", R"({"ok":true,"name":"keep.txt","content_b64":"bmV3"})");
    HWND view = open("Files", "files");
    const std::string folder = tempFolder("keep");
    const std::string target = folder + "\\keep.txt";
    writeFile(target, "old contents");
    // Held open without delete sharing: the new file cannot take its place.
    HANDLE holder = CreateFileA(target.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(holder, INVALID_HANDLE_VALUE);
    select(view, 0);
    std::string text;
    bool driven = drive([&] { click(view, kViewDownloadId); },
                        {chooseFile("Save As", target, nullptr, true), pressBox("Download", IDOK, &text)});
    // Closed before the ASSERT, which would leave the function and keep the file open while
    // TearDown tries to delete it.
    CloseHandle(holder);
    ASSERT_TRUE(driven);
    EXPECT_EQ(text, "The selected destination could not be written.");
    EXPECT_EQ(readFile(target), "old contents");
    EXPECT_EQ(folderEntries(folder), std::vector<std::string>{"keep.txt"});
}

TEST_F(Forms, RestoreAfterConfirmation) {
    router.answer("files", kFilesAnswer);
    router.answer("file_restore", R"({"ok":true})");
    HWND view = open("Files", "files");
    const int loads = router.requests("files");
    select(view, 0);  // not restorable
    // The button is disabled for this entry, but the command is sent past it, so the handler
    // itself must refuse. No box is expected, hence no drive.
    click(view, kViewRestoreId);
    EXPECT_EQ(router.requests("file_restore"), 0);

    select(view, 1);
    std::string question;
    ASSERT_TRUE(drive([&] { click(view, kViewRestoreId); }, {pressBox("Restore backup", IDNO, &question)}));
    // The question names the path of the selected entry and warns of the reboot.
    EXPECT_EQ(question, "Restore backup /flash/nightly.backup and reboot router?");
    EXPECT_EQ(router.requests("file_restore"), 0);

    // Read as wide text because the message has a dash that not every ANSI code page can hold.
    std::wstring done;
    ASSERT_TRUE(drive([&] { click(view, kViewRestoreId); },
                      {pressBox("Restore backup", IDYES), pressBox("Restore", IDOK, nullptr, &done)}));
    EXPECT_EQ(router.lastBody("file_restore"), R"({"path":"/flash/nightly.backup","reboot":true})");
    EXPECT_EQ(done, L"Backup restored \u2014 router rebooting.");

    router.answer("file_restore", R"({"ok":false})");
    std::string failed;
    // No new select is needed: a restore does not reload the view, so the entry is still selected.
    // The unchanged load count at the end confirms it.
    ASSERT_TRUE(drive([&] { click(view, kViewRestoreId); },
                      {pressBox("Restore backup", IDYES), pressBox("Restore", IDOK, &failed)}));
    // The reply has no error text, so the fixed message stands in for it.
    EXPECT_EQ(failed, "Restore failed");
    EXPECT_EQ(router.requests("files"), loads);
}

// In each case the modal window is answered with OK or Yes only after its view has been closed, so
// the handler comes back to a view that no longer exists and must drop the operation.
TEST_F(Forms, ClosedViewBehindAModalStepSendsNothing) {
    router.answer("ip", kIpAnswer);
    router.answer("ip_route_add", R"({"ok":true})");
    router.answer("ip_route_del", R"({"ok":true})");
    router.answer("if_comment", R"({"ok":true})");
    struct Case {
        const char* name;
        const char* title;
        const char* key;
        int command;
        const char* action;
        bool box;
    } cases[] = {
        {"+ New", "IP Routes", "routes", kViewAddId, "ip_route_add", false},
        {"Remove", "IP Routes", "routes", kViewRemoveId, "ip_route_del", true},
        {"Comment", "Interfaces", "interfaces", kViewCommentId, "if_comment", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HWND view = open(c.title, c.key);
        select(view, 0);
        bool frameDisabled = false, promptKeptEnter = false;
        // Runs while the modal window is up and before it is answered. The results are kept in
        // flags and checked after drive returns.
        auto closeAllFirst = [&](HWND modal) {
            frameDisabled = !IsWindowEnabled(frame);
            // Enter typed into the list is not the prompt's, and Close All goes through while it waits.
            PostMessageA(stateOf(view).listView, WM_KEYDOWN, VK_RETURN, 0);
            // Disabling a window blocks mouse and keyboard input but not sent messages, so the
            // command reaches the frame although it is disabled.
            SendMessageA(frame, WM_COMMAND, 206, 0);
            // Taken after Close All has returned: the modal window must outlive the view it was
            // opened from.
            promptKeptEnter = IsWindow(modal);
        };
        Step step = c.box ? Step([&] {
            HWND box = visibleDialog("Remove record");
            if (!box) return false;
            closeAllFirst(box);
            // The question is confirmed after its view is gone; the request count must still be
            // zero.
            PostMessageA(box, WM_COMMAND, IDYES, 0);
            return true;
        })
                          : answerPrompt(c.command == kViewAddId ? "Add router record" : "Interface comment",
                                         {"10.1.0.0/16"}, true, nullptr, closeAllFirst);
        ASSERT_TRUE(drive([&] { click(view, c.command); }, {step}));
        EXPECT_TRUE(frameDisabled);
        EXPECT_TRUE(promptKeptEnter);
        EXPECT_TRUE(views().empty());
        // The modal step has to enable the frame again even though the view that started it is
        // gone, or the frame would take no more input.
        EXPECT_TRUE(IsWindowEnabled(frame));
        EXPECT_EQ(router.requests(c.action), 0);
        // The null pointer makes the next open() build a new frame, so each case starts afresh.
        DestroyWindow(frame);
        frame = nullptr;
    }
}

TEST_F(Forms, LongCommentComesBackWhole) {
    // 700 characters are more than a 256 or 512 byte buffer holds, so a cut anywhere between the
    // list, the prompt and the request would show.
    const std::string comment(700, 'c');
    router.answer("interfaces",
                  R"({"ok":true,"interfaces":[{"flags":"R","name":"ether1","comment":")" + comment + "\"}]}");
    router.answer("if_comment", R"({"ok":true})");
    HWND view = open("Interfaces", "interfaces");
    select(view, 0);
    // No values are given, so the prompt is accepted with the comment it was filled with, and that
    // text must come back in full.
    ASSERT_TRUE(drive([&] { click(view, kViewCommentId); }, {answerPrompt("Interface comment", {})}));
    EXPECT_EQ(router.lastBody("if_comment"), R"({"name":"ether1","comment":")" + comment + "\"}");
}

}  // namespace
