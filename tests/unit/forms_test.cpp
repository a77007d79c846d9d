/*
 * Pins the exact text of the requests that the record forms and the file views send. An add
 * request goes from a view key through addFormFor and promptFieldsFor to addRecordBody; a remove
 * request goes from the key and one table row through removeFormFor to removeRecordBody, which may
 * yield nothing. Bodies are compared as whole strings, so key order and escaping count as much as
 * the values. The last group covers the helpers for upload, download and restore: size limits,
 * base64 content and the reduction of file names.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "json/json.h"
#include "views/forms.h"
#include "views/view_table.h"

namespace {

// Every add form sent with the defaults the prompt opens with: keys, order and defaults in one line each.
TEST(AddForms, DefaultsGiveTheBodyOfEveryForm) {
    struct Case {
        const char* key;
        const char* action;
        const char* body;
    };
    // The rows stand in the order of addForms, because the loop compares the two by index. A form
    // moved or inserted in the table needs the same change here.
    const Case cases[] = {
        {"ppp", "ppp_server_add",
         R"({"service_name":"","interface":"","max_mtu":"1480","max_mru":"1480","mrru":"1500",)"
         R"("default_profile":"default","auth":"pap,chap,mschap2"})"},
        {"ppp_profiles", "ppp_profile_add",
         R"({"name":"","local_address":"","remote_address":"","rate_limit":"","dns":""})"},
        {"ppp_secrets", "ppp_secret_add", R"({"username":"","password":"","rate_limit":"","remote_ip":"*"})"},
        {"mesh_config", "mesh_add", R"({"name":"","protocol":"hwmp-plus","ports":"","mtu":"1500"})"},
        {"addresses", "ip_addr_add", R"({"address":"","interface":""})"},
        {"routes", "ip_route_add", R"({"dst":"","gateway":"","interface":"","metric":""})"},
        {"queues", "queue_add", R"({"name":"","interface":"","rate_mbps":""})"},
        {"radius", "radius_add",
         R"({"service":"ppp","address":"","secret":"","auth_port":"1812","acct_port":"1813","timeout":"300ms"})"},
        {"dot1x", "dot1x_add", R"({"interface":"","role":"server","auth_types":"dot1x,mac-auth","radius":"default"})"},
        {"interfaces", "if_create",
         R"({"kind":"","name":"","parent":"","vlan_id":"","mtu":"","local_ip":"","remote_ip":"","vni":"",)"
         R"("bond_mode":"802.3ad","comment":""})"},
        {"arp", "ip_arp_add", R"({"ip":"","mac":"","interface":""})"},
        {"pools", "ip_pool_add", R"({"name":"","ranges":"","next_pool":"none","comment":""})"},
        {"users", "sys_user_add", R"({"username":"","password":"","group":"read","allowed_address":"","comment":""})"},
        {"netwatch", "netwatch_add", R"({"host":"","interval":"30s","timeout":"1s","comment":""})"},
        {"files", "file_backup", R"({"name":""})"},
    };
    // Fatal on purpose: the loop below indexes addForms with the positions of cases. It also makes
    // a form added without a row here fail.
    ASSERT_EQ(addForms.size(), std::size(cases));
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.key);
        // The position is checked in the table itself, while the next line goes through the lookup
        // by key, so both ways have to lead to the same form.
        EXPECT_EQ(addForms[i].viewKey, c.key);
        const FormSpec* form = addFormFor(c.key);
        ASSERT_NE(form, nullptr);
        EXPECT_STREQ(form->action, c.action);
        // Key columns belong to the remove forms, where they say which cells identify the record;
        // an add form takes its values from the prompt alone.
        EXPECT_TRUE(form->keyColumns.empty());
        std::vector<PromptField> fields = promptFieldsFor(*form);
        EXPECT_EQ(addRecordBody(*form, fields), c.body);
    }
}

TEST(AddForms, LabelsMasksAndTitles) {
    std::vector<std::string> masked;
    for (const KeyedForm& entry : addForms)
        for (const FormField& field : entry.form.fields)
            if (field.secret) masked.push_back(std::string(entry.viewKey) + "." + field.jsonKey);
    // The names come out in table order, form by form and then field by field. A new secret field
    // has to be added here, and one that loses its mask is noticed.
    EXPECT_EQ(masked, (std::vector<std::string>{"ppp_secrets.password", "radius.secret", "users.password"}));

    std::vector<PromptField> routes = promptFieldsFor(*addFormFor("routes"));
    ASSERT_EQ(routes.size(), 4u);
    EXPECT_EQ(routes[0].label, "Destination / prefix");
    EXPECT_EQ(routes[3].label, "Metric");
    EXPECT_EQ(promptFieldsFor(*addFormFor("files"))[0].label, "Backup name (optional)");
    EXPECT_EQ(promptFieldsFor(*addFormFor("interfaces"))[0].label, "Type (e.g. vlan, bridge)");
    // The files form has a title of its own, since it creates a backup; the routes form gets the
    // general wording.
    EXPECT_STREQ(addFormTitle("files"), "Create router backup");
    EXPECT_STREQ(addFormTitle("routes"), "Add router record");
}

TEST(AddForms, ValuesAreSentAsTypedAndEscaped) {
    const FormSpec& users = *addFormFor("users");
    // Values are matched to the form by position, so the indexes below follow its field order:
    // username, password, group, allowed_address, comment.
    std::vector<PromptField> fields = promptFieldsFor(users);
    fields[0].value = "ann \"the\" admin";
    fields[1].value = "pa\\ss\"w\x01rd";
    fields[2].value = "full";
    fields[3].value = "";
    fields[4].value = "line\none\ttab";
    EXPECT_EQ(addRecordBody(users, fields),
              R"({"username":"ann \"the\" admin","password":"pa\\ss\"w\u0001rd","group":"full",)"
              R"("allowed_address":"","comment":"line\none\ttab"})");
    // Fewer answers than fields: the rest go as empty strings, never left out.
    std::vector<PromptField> one = {{"Destination / prefix", "10.1.0.0/16", false}};
    EXPECT_EQ(addRecordBody(*addFormFor("routes"), one),
              R"({"dst":"10.1.0.0/16","gateway":"","interface":"","metric":""})");
}

TEST(AddForms, KeysWithoutAFormAndExactLookup) {
    // The first five are keys with neither an add nor a remove form. "Routes" and "routes " show
    // that the lookup neither folds case nor trims, so callers must pass the exact key and be
    // ready for null.
    for (const char* key : {"dhcp_leases", "services", "log", "quickset", "terminal", "Routes", "routes ", ""}) {
        SCOPED_TRACE(key);
        EXPECT_EQ(addFormFor(key), nullptr);
        EXPECT_EQ(removeFormFor(key), nullptr);
    }
}

// Builds a table with one row for each inner list. Rows may differ in length, which the tests use
// for rows with missing cells.
ViewTable tableOf(const std::vector<std::vector<std::string>>& rows) {
    ViewTable table;
    for (const auto& cells : rows) {
        RowBuilder row(table);
        for (const std::string& cell : cells) row.cell(cell);
    }
    return table;
}

TEST(RemoveForms, EveryFormTakesItsCells) {
    struct Case {
        const char* key;
        const char* action;
        const char* body;
    };
    const Case cases[] = {
        {"ppp", "ppp_server_del", R"({"service_name":"c0"})"},
        {"ppp_profiles", "ppp_profile_del", R"({"name":"c0"})"},
        {"ppp_secrets", "ppp_secret_del", R"({"username":"c0"})"},
        {"mesh_config", "mesh_del", R"({"name":"c0"})"},
        {"interfaces", "if_delete", R"({"name":"c1"})"},
        {"arp", "ip_arp_del", R"({"ip":"c1","interface":"c3"})"},
        {"addresses", "ip_addr_del", R"({"address":"c0","interface":"c1"})"},
        {"routes", "ip_route_del", R"({"dst":"c0","gateway":"c1"})"},
        {"pools", "ip_pool_del", R"({"name":"c0"})"},
        {"queues", "queue_del", R"({"name":"c0","interface":"c1"})"},
        {"users", "sys_user_del", R"({"username":"c1"})"},
        {"netwatch", "netwatch_del", R"({"host":"c0"})"},
        {"dot1x", "dot1x_del", R"({"interface":"c0"})"},
        {"radius", "radius_del", R"({"address":"c1"})"},
    };
    // Each cell is named after its column, so the body shows where a value came from: "c1" under
    // "name" for interfaces means that form reads column 1, not column 0.
    ViewTable table = tableOf({{"c0", "c1", "c2", "c3", "c4", "c5", "c6", "c7", "c8", "c9"}});
    // The loop checks the first 14 entries by position, and the extra one is the files form, which
    // takes its path from the file entries instead of cells and has its own test.
    ASSERT_EQ(removeForms.size(), std::size(cases) + 1);  // and "files"
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.key);
        EXPECT_EQ(removeForms[i].viewKey, c.key);
        const FormSpec* form = removeFormFor(c.key);
        ASSERT_NE(form, nullptr);
        EXPECT_STREQ(form->action, c.action);
        // The reverse of the add forms: a remove form asks the user for no values, so it has key
        // columns and no prompt fields.
        EXPECT_TRUE(form->fields.empty());
        EXPECT_EQ(removeRecordBody(c.key, *form, table, 0), std::optional<std::string>(c.body));
    }
}

TEST(RemoveForms, RowCellsOfRealViews) {
    struct Case {
        const char* name;
        const char* key;
        std::vector<std::string> cells;
        const char* body;
    };
    // The cells are laid out as the views show them. For ARP, columns 1 and 3 are taken, so
    // "bridge" is sent and the "ether2" in column 5 is not. In a route the word "connected" stands
    // where a gateway would be and goes out as an empty string, while a queue whose interface
    // reads "connected" keeps the word.
    const Case cases[] = {
        {"users take the Name, not the flag", "users", {"X", "guest", "read", "", "temp"}, R"({"username":"guest"})"},
        {"ARP takes IP and Interface",
         "arp",
         {"D", "192.168.88.20", "02:00:00:00:00:20", "bridge", "", "ether2", "laptop", "reachable"},
         R"({"ip":"192.168.88.20","interface":"bridge"})"},
        {"connected route sends no gateway",
         "routes",
         {"192.168.88.0/24", "connected", "bridge", "kernel", "0"},
         R"({"dst":"192.168.88.0/24","gateway":""})"},
        {"route through a gateway",
         "routes",
         {"default", "10.0.0.1", "ether1", "static", "1"},
         R"({"dst":"default","gateway":"10.0.0.1"})"},
        {"only routes read connected as empty",
         "queues",
         {"q1", "connected"},
         R"({"name":"q1","interface":"connected"})"},
        {"missing cells are empty", "arp", {"", "10.0.0.9"}, R"({"ip":"10.0.0.9","interface":""})"},
        {"escaped cells", "pools", {"a\"b\\c"}, R"({"name":"a\"b\\c"})"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The row under test comes second, so code that read row 0 whatever the index would send
        // "other" and fail.
        ViewTable table = tableOf({{"other"}, c.cells});
        EXPECT_EQ(removeRecordBody(c.key, *removeFormFor(c.key), table, 1), std::optional<std::string>(c.body));
    }
    ViewTable table = tableOf({{"only"}});
    // A row past the end gives no body at all, unlike a short row, whose missing cells are sent as
    // empty strings.
    EXPECT_EQ(removeRecordBody("pools", *removeFormFor("pools"), table, 1), std::nullopt);
}

TEST(RemoveForms, FilesTakeThePathOfARemovableEntry) {
    const FormSpec& files = *removeFormFor("files");
    EXPECT_STREQ(files.action, "file_delete");
    ViewTable table = tableOf({{"a.backup"}, {"rom.bin"}, {"nameless"}, {"no entry"}});
    // Entries match rows by index. Row 0 sends the full path from its entry, not the cell text
    // "a.backup". Row 1 has a path but both flags off, row 2 has an empty path, and row 3 has no
    // entry; none of these three may yield a delete request.
    table.fileEntries = {{"/flash/a \"1\".backup", true, true}, {"/rom/rom.bin", false, false}, {"", true, false}};
    EXPECT_EQ(removeRecordBody("files", files, table, 0),
              std::optional<std::string>(R"({"path":"/flash/a \"1\".backup"})"));
    EXPECT_EQ(removeRecordBody("files", files, table, 1), std::nullopt);
    EXPECT_EQ(removeRecordBody("files", files, table, 2), std::nullopt);
    EXPECT_EQ(removeRecordBody("files", files, table, 3), std::nullopt);
}

TEST(FileBodies, UploadBodyAndNames) {
    std::string hundred(100, '\x7f');
    std::string body = uploadBody("a.bin", hundred);
    // The expected text uses base64Encode itself, so this line proves only the frame around the
    // content. The encoding is checked by the next two: 100 bytes make 34 groups of 4 characters,
    // 136 in all, and "x" becomes "eA==".
    EXPECT_EQ(body, R"({"name":"a.bin","content_b64":")" + base64Encode(hundred) + "\"}");
    EXPECT_EQ(base64Encode(hundred).size(), 136u);
    EXPECT_EQ(uploadBody("q\"b\\.txt", "x"), R"({"name":"q\"b\\.txt","content_b64":"eA=="})");

    struct Name {
        const char* path;
        const char* name;
    };
    // The name is what follows the last separator, be it slash or backslash, even when a path
    // mixes them. A path that ends in a separator leaves an empty name.
    const Name names[] = {
        {"C:\\dir/sub\\a.bin", "a.bin"}, {"C:/x\\y/z.txt", "z.txt"}, {"plain", "plain"}, {"C:\\dir\\", ""}};
    for (const Name& n : names) EXPECT_EQ(uploadFileName(n.path), n.name) << n.path;
}

TEST(FileBodies, UploadNamesKeepNonAsciiCharacters) {
    // The literals are split after \x9c because a hex escape takes in every hex digit that
    // follows, and the b and e of "berblick" are hex digits. Cutting at a backslash byte is sound
    // in UTF-8, where the bytes of longer characters are all 0x80 or above.
    EXPECT_EQ(uploadFileName("C:\\Users\\\xce\x95\xce\xbb\xce\xad\xce\xbd\xce\xb7\\\xc3\x9c"
                             "berblick \xe2\x80\x93 Q3.pdf"),
              "\xc3\x9c" "berblick \xe2\x80\x93 Q3.pdf");
}

TEST(FileBodies, UploadLimits) {
    EXPECT_FALSE(uploadSizeAccepted(0));
    EXPECT_TRUE(uploadSizeAccepted(1));
    EXPECT_TRUE(uploadSizeAccepted(49151));
    // 49152 bytes are 16384 groups of three and so encode to exactly 65536 characters. An empty
    // file is refused as well, at the other end of the range.
    EXPECT_FALSE(uploadSizeAccepted(49152));
    EXPECT_FALSE(uploadSizeAccepted(uint64_t(1) << 40));

    // The largest accepted size still encodes to 65536 characters: the whole body is over the limit.
    EXPECT_GT(uploadBody("a.bin", std::string(49151, 'x')).size(), kUploadBodyLimit);
    // A few hundred bytes less fits with a short name, not with a long one.
    std::string smaller(49000, 'x');
    // 49000 bytes encode to 65336 characters. The JSON frame adds 28 and the name "a.bin" 5, which
    // gives 65369 and fits; the 204-character name gives 65568 and does not. The size check alone
    // is therefore not enough: the finished body has to be measured too.
    EXPECT_LE(uploadBody("a.bin", smaller).size(), kUploadBodyLimit);
    EXPECT_GT(uploadBody(std::string(200, 'n') + ".bin", smaller).size(), kUploadBodyLimit);
}

TEST(FileBodies, DownloadAndRestoreBodies) {
    EXPECT_EQ(downloadRequestBody("/flash/a\"b.txt"), R"({"path":"/flash/a\"b.txt"})");
    const std::string restore = restoreBody("/flash/x\\y \"z\".backup");
    EXPECT_EQ(restore, R"({"path":"/flash/x\\y \"z\".backup","reboot":true})");
    JsonDocument parsed = parseJson(restore);
    // The kind is checked apart from the value, so that "reboot" is known to be a JSON boolean and
    // not the text "true".
    EXPECT_EQ(parsed.get("reboot").kind(), JsonKind::Bool);
    EXPECT_TRUE(parsed.get("reboot").asBool(false));
    EXPECT_EQ(parsed.get("path").asString(""), "/flash/x\\y \"z\".backup");
}

TEST(FileBodies, DownloadContent) {
    struct Case {
        const char* answer;
        std::optional<std::string> bytes;
    };
    // The \r\n in the second answer is a JSON escape, so the decoder meets a real line break
    // inside the base64 and has to skip it. Empty content is a valid empty file, while a missing,
    // numeric or null field gives no content; callers must keep the two apart.
    const Case cases[] = {
        {R"({"ok":true,"name":"a.txt","content_b64":"aGVsbG8="})", "hello"},
        {R"({"ok":true,"content_b64":"aGVs\r\nbG8="})", "hello"},
        {R"({"ok":true,"content_b64":""})", ""},
        {R"({"ok":true,"name":"a.txt"})", std::nullopt},
        {R"({"ok":true,"content_b64":42})", std::nullopt},
        {R"({"ok":true,"content_b64":null})", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer);
        JsonDocument answer = parseJson(c.answer);
        EXPECT_EQ(downloadContent(answer.root()), c.bytes);
    }
}

// The cases fix the order of the steps. The last path component is taken first, then forbidden and
// control characters are dropped, the name is cut to 259 bytes, and trailing dots and spaces are
// removed. An empty result becomes "download.bin". A Windows device name gets a leading
// underscore, judged by the part before the first dot without its trailing spaces.
TEST(FileBodies, DownloadNameReduction) {
    struct Case {
        std::string suggested;
        std::string name;
    };
    const std::string longName(300, 'a');
    // The last rows show why the order matters. "NUL", 300 spaces and "z" lose the z in the cut
    // and the spaces in the trim, and only then is the bare NUL there to be prefixed. For "CON."
    // and 300 letters the underscore counts towards the limit: 5 characters plus 254 make 259. A
    // colon is dropped, not taken as a separator, so "C:evil.txt" becomes "Cevil.txt".
    const Case cases[] = {
        {"backup-2026.tar.gz", "backup-2026.tar.gz"},
        {"..\\..\\evil.bat", "evil.bat"},
        {"../../etc/passwd", "passwd"},
        {"C:\\Windows\\System32\\x.dll", "x.dll"},
        {"\\\\server\\share\\y.txt", "y.txt"},
        {"C:evil.txt", "Cevil.txt"},
        {"file.txt:hidden", "file.txthidden"},
        {"a<b>c\"d|e?f*g", "abcdefg"},
        {"tab\there\r\n\x1f", "tabhere"},
        {"name. . .", "name"},
        {" lead space", " lead space"},
        {"..", "download.bin"},
        {".", "download.bin"},
        {"", "download.bin"},
        {"   ", "download.bin"},
        {"dir/", "download.bin"},
        {"???", "download.bin"},
        {"CON", "_CON"},
        {"con.txt", "_con.txt"},
        {"NUL.tar.gz", "_NUL.tar.gz"},
        {"Com1", "_Com1"},
        {"lpt9.log", "_lpt9.log"},
        {"AUX .txt", "_AUX .txt"},
        {"prn.", "_prn"},
        {"CONIN$", "_CONIN$"},
        {"COM\xC2\xB9.txt", "_COM\xC2\xB9.txt"},
        {"CONSOLE.txt", "CONSOLE.txt"},
        {"COM10", "COM10"},
        {"x/NUL", "_NUL"},
        {longName, std::string(259, 'a')},
        {"NUL" + std::string(300, ' ') + "z", "_NUL"},
        {"CON." + std::string(300, 'b'), "_CON." + std::string(254, 'b')},
        {std::string(258, 'a') + "...." + "b", std::string(258, 'a')},
    };
    for (const Case& c : cases) {
        // Only the first 40 characters go into the trace, as some of the names run to hundreds.
        SCOPED_TRACE(c.suggested.substr(0, 40));
        std::string name = downloadFileName(c.suggested);
        EXPECT_EQ(name, c.name);
        EXPECT_LE(name.size(), kDownloadNameLimit);
    }
}

TEST(FileBodies, DownloadNameCutKeepsCharactersWhole) {
    const std::string e = "\xc3\xa9";  // one two-byte character
    // 258 letters and a two-byte character make 260 bytes. A cut at 259 would leave half of the
    // character, so it goes entirely; with 257 letters the total is exactly 259 and it stays.
    EXPECT_EQ(downloadFileName(std::string(258, 'a') + e), std::string(258, 'a'));
    EXPECT_EQ(downloadFileName(std::string(257, 'a') + e), std::string(257, 'a') + e);
    EXPECT_EQ(downloadFileName("dir\\\xe6\x9d\xb1\xe4\xba\xac.txt"), "\xe6\x9d\xb1\xe4\xba\xac.txt");
    EXPECT_EQ(downloadFileName("caf\xe9.txt"), "caf\xef\xbf\xbd.txt");  // invalid UTF-8 shown as U+FFFD
}

}  // namespace
