// Files on the router: Base64 transfer, backups, the diagnostic bundle, restore
// and delete.
#include "model_helpers.h"

namespace {

const json* fileNamed(const json& items, const std::string& name) {
    for (const auto& f : items)
        if (f["name"] == name) return &f;
    return nullptr;
}

TEST_F(ModelTest, UploadListDownloadDeleteRoundTrip) {
    // Every byte value, Base64 as the client writes it.
    const std::string b64 =
        "AAECAwQFBgcICQoLDA0ODxAREhMUFRYXGBkaGxwdHh8gISIjJCUmJygpKissLS4vMDEyMzQ1Njc4OTo7PD0+P0BBQkNERUZHSElKS0xNTk9Q"
        "UVJTVFVWV1hZWltcXV5fYGFiY2RlZmdoaWprbG1ub3BxcnN0dXZ3eHl6e3x9fn+AgYKDhIWGh4iJiouMjY6PkJGSk5SVlpeYmZqbnJ2en6Ch"
        "oqOkpaanqKmqq6ytrq+wsbKztLW2t7i5uru8vb6/wMHCw8TFxsfIycrLzM3Oz9DR0tPU1dbX2Nna29zd3t/g4eLj5OXm5+jp6uvs7e7v8PHy"
        "8/T19vf4+fr7/P3+/3RhaWw=";
    ASSERT_TRUE(isOk(post("file_upload", {{"name", "a.bin"}, {"content_b64", b64}})));

    json items = get("files")["items"];
    const json* f = fileNamed(items, "a.bin");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ((*f)["size"], 260);
    EXPECT_EQ((*f)["removable"], true);
    EXPECT_EQ((*f)["restorable"], false);
    std::string path = (*f)["path"];

    json d = post("file_download", {{"path", path}});
    ASSERT_TRUE(isOk(d));
    EXPECT_EQ(d["name"], "a.bin");
    EXPECT_EQ(d["content_b64"], b64);

    ASSERT_TRUE(isOk(post("file_delete", {{"path", path}})));
    EXPECT_EQ(fileNamed(get("files")["items"], "a.bin"), nullptr);
    EXPECT_FALSE(isOk(post("file_download", {{"path", path}})));
    EXPECT_FALSE(isOk(post("file_delete", {{"path", path}})));
}

// A Linux router keeps a backslash as part of the name; the client must cope with such names on download.
TEST_F(ModelTest, BackslashIsPartOfAName) {
    const std::string name = R"(..\..\evil.bat)";
    ASSERT_TRUE(isOk(post("file_upload", {{"name", name}, {"content_b64", "QUJD"}})));
    json items = get("files")["items"];
    const json* f = fileNamed(items, name);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ((*f)["path"], "/storage/" + name);
    EXPECT_EQ(post("file_download", {{"path", (*f)["path"]}})["name"], name);
}

TEST_F(ModelTest, UploadRefusals) {
    struct Case {
        std::string body;
        const char* why;
    };
    const Case cases[] = {
        {R"({"name":"x.bin","content_b64":"@@@@"})", "not Base64"},
        {R"({"name":"../x.bin","content_b64":"QUJD"})", "slash in the name"},
        {R"({"name":"","content_b64":"QUJD"})", "no name"},
        {R"({"name":"x.bin"})", "no content"},
        {R"({"name":"x.bin","content_b64":")" + std::string(70000, 'A') + R"("})", "body over 64 KiB"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        json a = postText("file_upload", c.body);
        EXPECT_FALSE(isOk(a));
        EXPECT_FALSE(a.value("error", "").empty());
    }
}

TEST_F(ModelTest, BackupsAreRestorableAndTheDiagnosticBundleIsNot) {
    json b = post("file_backup", {{"name", "before-change"}});
    ASSERT_TRUE(isOk(b));
    EXPECT_EQ(b["name"], "before-change.backup");
    json unnamed = post("file_backup", {{"name", ""}});
    ASSERT_TRUE(isOk(unnamed));
    EXPECT_EQ(unnamed["name"].get<std::string>().rfind("tessaly-office-", 0), 0u);

    json s = post("file_backup", {{"name", "supout-diagnostic"}});
    ASSERT_TRUE(isOk(s));
    EXPECT_FALSE(s["name"].get<std::string>().empty());
    ASSERT_TRUE(isOk(post("file_backup", {{"name", "supout-diagnostic"}}))) << "a second bundle replaces the first";

    json items = get("files")["items"];
    const json* backup = fileNamed(items, "before-change.backup");
    const json* bundle = fileNamed(items, s["name"]);
    ASSERT_TRUE(backup && bundle);
    EXPECT_EQ((*backup)["restorable"], true);
    EXPECT_EQ((*bundle)["restorable"], false);
    EXPECT_GT((*bundle)["size"].get<long>(), 0);

    json r = postText("file_restore", "{\"path\":" + json((*backup)["path"]).dump() + ",\"reboot\":true}");
    EXPECT_TRUE(isOk(r)) << r.dump();
    EXPECT_LT(get("system")["uptime_sec"].get<long>(), 60) << "the router pretends to reboot";

    EXPECT_FALSE(isOk(post("file_restore", {{"path", (*bundle)["path"]}, {"reboot", true}})));
    EXPECT_FALSE(isOk(post("file_restore", {{"path", "/storage/none.backup"}, {"reboot", true}})));
}

TEST_F(ModelTest, SystemFilesCannotBeRemovedOrReplaced) {
    json items = get("files")["items"];
    const json* locked = nullptr;
    for (const auto& f : items)
        if (f["removable"] == false) locked = &f;
    ASSERT_NE(locked, nullptr);
    EXPECT_FALSE(isOk(post("file_delete", {{"path", (*locked)["path"]}})));
    EXPECT_EQ(get("files")["items"].size(), items.size());
}

TEST_F(ModelTest, UploadedBackupArchiveCanBeRestored) {
    ASSERT_TRUE(isOk(post("file_upload", {{"name", "site.tar.gz"}, {"content_b64", "H4sIAAAAAAAAAwMAAAAAAAAAAAA="}})));
    json items = get("files")["items"];
    const json* f = fileNamed(items, "site.tar.gz");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ((*f)["restorable"], true);
    EXPECT_TRUE(isOk(post("file_restore", {{"path", (*f)["path"]}, {"reboot", true}})));
}

}  // namespace
