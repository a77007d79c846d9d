/*
 * Holds the add and remove forms as compile-time tables and builds the JSON bodies for record,
 * upload, download and restore requests. A view key selects a FormSpec; for adding,
 * promptFieldsFor turns it into prompt fields and addRecordBody later pairs the edited values with
 * the same fields by position. For removing, removeRecordBody reads the identifying values back
 * from the table row. The file functions work without forms, and downloadFileName turns a name
 * suggested by the router into one that can be used locally. Nothing is sent from here.
 */
#include "views/forms.h"

#include <algorithm>
#include <tuple>
#include <utility>

#include "app/utf8.h"
#include "json/json.h"
#include "net/secure_wipe.h"

namespace {

// The defaults in these field tables are text the user can edit, and an unchanged one is sent like
// typed input: leaving this form alone sends max_mtu as "1480".
constexpr FormField kPppServerAdd[] = {{"service_name", "Service name", "", false},
                                       {"interface", "Interface", "", false},
                                       {"max_mtu", "Maximum MTU", "1480", false},
                                       {"max_mru", "Maximum MRU", "1480", false},
                                       {"mrru", "MRRU", "1500", false},
                                       {"default_profile", "Default profile", "default", false},
                                       {"auth", "Authentication", "pap,chap,mschap2", false}};
constexpr FormField kPppProfileAdd[] = {{"name", "Profile name", "", false},
                                        {"local_address", "Local address", "", false},
                                        {"remote_address", "Remote address or pool", "", false},
                                        {"rate_limit", "Rate limit", "", false},
                                        {"dns", "DNS servers", "", false}};
constexpr FormField kPppSecretAdd[] = {{"username", "Username", "", false},
                                       {"password", "Password", "", true},
                                       {"rate_limit", "Rate limit", "", false},
                                       {"remote_ip", "Remote IP", "*", false}};
constexpr FormField kMeshAdd[] = {{"name", "Mesh name", "", false},
                                  {"protocol", "Protocol", "hwmp-plus", false},
                                  {"ports", "Ports", "", false},
                                  {"mtu", "MTU", "1500", false}};
constexpr FormField kAddressAdd[] = {{"address", "Address / prefix", "", false}, {"interface", "Interface", "", false}};
constexpr FormField kRouteAdd[] = {{"dst", "Destination / prefix", "", false},
                                   {"gateway", "Gateway", "", false},
                                   {"interface", "Interface", "", false},
                                   {"metric", "Metric", "", false}};
constexpr FormField kQueueAdd[] = {
    {"name", "Name", "", false}, {"interface", "Interface", "", false}, {"rate_mbps", "Rate (Mbps)", "", false}};
constexpr FormField kRadiusAdd[] = {{"service", "Service", "ppp", false},
                                    {"address", "Server address", "", false},
                                    {"secret", "Shared secret", "", true},
                                    {"auth_port", "Authentication port", "1812", false},
                                    {"acct_port", "Accounting port", "1813", false},
                                    {"timeout", "Timeout", "300ms", false}};
constexpr FormField kDot1xAdd[] = {{"interface", "Interface", "", false},
                                   {"role", "Role", "server", false},
                                   {"auth_types", "Authentication types", "dot1x,mac-auth", false},
                                   {"radius", "RADIUS server", "default", false}};
// One form covers different interface types, so it shows fields that a given type has no use for.
// addRecordBody sends them all: a vlan request carries an empty vni, and also bond_mode "802.3ad"
// unless the user clears it.
constexpr FormField kInterfaceCreate[] = {{"kind", "Type (e.g. vlan, bridge)", "", false},
                                          {"name", "Interface name", "", false},
                                          {"parent", "Parent interface", "", false},
                                          {"vlan_id", "VLAN ID", "", false},
                                          {"mtu", "MTU", "", false},
                                          {"local_ip", "Tunnel local IP", "", false},
                                          {"remote_ip", "Tunnel remote IP", "", false},
                                          {"vni", "VXLAN VNI", "", false},
                                          {"bond_mode", "Bond mode", "802.3ad", false},
                                          {"comment", "Comment", "", false}};
constexpr FormField kArpAdd[] = {
    {"ip", "IP address", "", false}, {"mac", "MAC address", "", false}, {"interface", "Interface", "", false}};
constexpr FormField kPoolAdd[] = {{"name", "Pool name", "", false},
                                  {"ranges", "IP ranges", "", false},
                                  {"next_pool", "Next pool", "none", false},
                                  {"comment", "Comment", "", false}};
constexpr FormField kUserAdd[] = {{"username", "Username", "", false},
                                  {"password", "Password", "", true},
                                  {"group", "Group (full/read)", "read", false},
                                  {"allowed_address", "Allowed address", "", false},
                                  {"comment", "Comment", "", false}};
constexpr FormField kNetwatchAdd[] = {{"host", "Host", "", false},
                                      {"interval", "Interval", "30s", false},
                                      {"timeout", "Timeout", "1s", false},
                                      {"comment", "Comment", "", false}};
constexpr FormField kBackupAdd[] = {{"name", "Backup name (optional)", "", false}};

constexpr KeyedForm kAddForms[] = {
    {"ppp", {"ppp_server_add", kPppServerAdd, {}}},
    {"ppp_profiles", {"ppp_profile_add", kPppProfileAdd, {}}},
    {"ppp_secrets", {"ppp_secret_add", kPppSecretAdd, {}}},
    {"mesh_config", {"mesh_add", kMeshAdd, {}}},
    {"addresses", {"ip_addr_add", kAddressAdd, {}}},
    {"routes", {"ip_route_add", kRouteAdd, {}}},
    {"queues", {"queue_add", kQueueAdd, {}}},
    {"radius", {"radius_add", kRadiusAdd, {}}},
    {"dot1x", {"dot1x_add", kDot1xAdd, {}}},
    {"interfaces", {"if_create", kInterfaceCreate, {}}},
    {"arp", {"ip_arp_add", kArpAdd, {}}},
    {"pools", {"ip_pool_add", kPoolAdd, {}}},
    {"users", {"sys_user_add", kUserAdd, {}}},
    {"netwatch", {"netwatch_add", kNetwatchAdd, {}}},
    {"files", {"file_backup", kBackupAdd, {}}},
};

// The numbers are positions in the row as its builder filled it, not the order on screen, so
// dragging a column changes nothing. They must move along with the cell tables: inserting a cell
// before the key would make the remove request name the wrong record.
constexpr KeyColumn kServiceName[] = {{"service_name", 0}};
constexpr KeyColumn kNameAt0[] = {{"name", 0}};
constexpr KeyColumn kUsernameAt0[] = {{"username", 0}};
constexpr KeyColumn kNameAt1[] = {{"name", 1}};
// In kArpCells ip is the second cell and interface the fourth, hence 1 and 3; flags and mac are
// not sent.
constexpr KeyColumn kArpKeys[] = {{"ip", 1}, {"interface", 3}};
constexpr KeyColumn kAddressKeys[] = {{"address", 0}, {"interface", 1}};
constexpr KeyColumn kRouteKeys[] = {{"dst", 0}, {"gateway", 1}};
constexpr KeyColumn kQueueKeys[] = {{"name", 0}, {"interface", 1}};
constexpr KeyColumn kUsernameAt1[] = {{"username", 1}};
constexpr KeyColumn kHost[] = {{"host", 0}};
constexpr KeyColumn kInterfaceAt0[] = {{"interface", 0}};
constexpr KeyColumn kAddressAt1[] = {{"address", 1}};

// Holds the same view keys as kAddForms. "files" has no key columns, because its path comes from
// the table's fileEntries instead of from a cell.
constexpr KeyedForm kRemoveForms[] = {
    {"ppp", {"ppp_server_del", {}, kServiceName}},
    {"ppp_profiles", {"ppp_profile_del", {}, kNameAt0}},
    {"ppp_secrets", {"ppp_secret_del", {}, kUsernameAt0}},
    {"mesh_config", {"mesh_del", {}, kNameAt0}},
    {"interfaces", {"if_delete", {}, kNameAt1}},
    {"arp", {"ip_arp_del", {}, kArpKeys}},
    {"addresses", {"ip_addr_del", {}, kAddressKeys}},
    {"routes", {"ip_route_del", {}, kRouteKeys}},
    {"pools", {"ip_pool_del", {}, kNameAt0}},
    {"queues", {"queue_del", {}, kQueueKeys}},
    {"users", {"sys_user_del", {}, kUsernameAt1}},
    {"netwatch", {"netwatch_del", {}, kHost}},
    {"dot1x", {"dot1x_del", {}, kInterfaceAt0}},
    {"radius", {"radius_del", {}, kAddressAt1}},
    {"files", {"file_delete", {}, {}}},
};

// Returns a pointer into the constant table, so it stays valid for the whole run and must not be
// freed. The first match wins; a second entry with the same key would not be reached.
const FormSpec* findForm(std::span<const KeyedForm> table, std::string_view viewKey) {
    for (const KeyedForm& entry : table)
        if (entry.viewKey == viewKey) return &entry.form;
    return nullptr;
}

// At most limit bytes of valid UTF-8, whole characters only.
std::string cutAtCharacter(std::string_view text, size_t limit) {
    // end advances by whole characters: with a limit of 4, "abcé" (five bytes) stops at 3, because
    // the last character would reach 5.
    size_t end = 0;
    while (end < text.size()) {
        const size_t length = decodeUtf8(text, end).length;
        if (end + length > limit) break;
        end += length;
    }
    return std::string(text.substr(0, end));
}

void trimTrailingDotsAndSpaces(std::string& name) {
    while (!name.empty() && (name.back() == '.' || name.back() == ' ')) name.pop_back();
}

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
               return lower(x) == lower(y);
           });
}

// Device names stay devices with any extension and with spaces before it.
bool namesDevice(std::string_view name) {
    static constexpr std::string_view kDevices[] = {
        "CON",  "PRN",  "AUX",  "NUL",  "CONIN$",  "CONOUT$", "COM0",    "COM1",    "COM2",    "COM3",   "COM4",
        "COM5", "COM6", "COM7", "COM8", "COM9",    "LPT0",    "LPT1",    "LPT2",    "LPT3",    "LPT4",   "LPT5",
        "LPT6", "LPT7", "LPT8", "LPT9", "COM\u00B9", "COM\u00B2", "COM\u00B3", "LPT\u00B9", "LPT\u00B2", "LPT\u00B3"};
    // Cuts at the first dot, not the last: "aux .tar.gz" gives "aux " and, once the space is gone,
    // "aux".
    std::string_view base = name.substr(0, name.find('.'));
    while (!base.empty() && base.back() == ' ') base.remove_suffix(1);
    for (std::string_view device : kDevices)
        if (equalsIgnoringCase(base, device)) return true;
    return false;
}

bool allowedInName(unsigned char c) {
    static constexpr std::string_view kForbidden = ":<>\"|?*/\\";
    return c >= 0x20 && kForbidden.find(char(c)) == std::string_view::npos;
}

}  // namespace

// constinit guarantees that the spans are set before any dynamic initialisation, so start-up code
// in other sources can read them.
constinit const std::span<const KeyedForm> addForms = kAddForms;
constinit const std::span<const KeyedForm> removeForms = kRemoveForms;

const FormSpec* addFormFor(std::string_view viewKey) { return findForm(addForms, viewKey); }
const FormSpec* removeFormFor(std::string_view viewKey) { return findForm(removeForms, viewKey); }

void KeptFormValues::clear() {
    // Clearing the vector frees the strings without erasing them, so each value is overwritten
    // first. All are wiped, whether marked secret or not.
    for (PromptField& field : fields) secureWipe(field.value);
    fields.clear();
}

const char* addFormTitle(std::string_view viewKey) {
    return viewKey == "files" ? "Create router backup" : "Add router record";
}

std::vector<PromptField> promptFieldsFor(const FormSpec& form) {
    std::vector<PromptField> fields;
    // Keeps the form's order, on which addRecordBody relies when it matches value i to field i.
    for (const FormField& field : form.fields) fields.push_back({field.label, field.defaultText, field.secret});
    return fields;
}

std::string addRecordBody(const FormSpec& form, std::span<const PromptField> values) {
    // Values may be passwords. Each is copied once, straight into its final slot:
    // growing the vector would move them, and moving a short string copies its bytes
    // and leaves them behind in the freed block.
    JsonPairs pairs;
    pairs.reserve(form.fields.size());
    for (size_t i = 0; i < form.fields.size(); ++i) {
        // The form decides what is sent: a missing value becomes an empty string and surplus
        // values are ignored. With four fields and two values, the last two keys go out empty.
        std::string_view value = i < values.size() ? std::string_view(values[i].value) : std::string_view();
        pairs.emplace_back(std::piecewise_construct, std::forward_as_tuple(form.fields[i].jsonKey),
                           std::forward_as_tuple(value));
    }
    std::string body = jsonObjectFromPairs(pairs);
    // Must wait until the body is built. The body still holds the values in plain text, so wiping
    // it is left to the caller.
    for (auto& [key, value] : pairs) secureWipe(value);
    return body;
}

std::optional<std::string> removeRecordBody(std::string_view viewKey, const FormSpec& form, const ViewTable& table,
                                            RowIndex row) {
    // An index that doesn't fit the table yields no body rather than a request with empty keys.
    if (row >= table.rowCount()) return std::nullopt;
    JsonPairs pairs;
    if (viewKey == "files") {
        if (row >= table.fileEntries.size()) return std::nullopt;
        const FileEntry& entry = table.fileEntries[row];
        if (!entry.removable || entry.path.empty()) return std::nullopt;
        pairs.emplace_back("path", entry.path);
    }
    for (const KeyColumn& key : form.keyColumns) {
        std::string value(table.cell(row, key.column));
        // A directly connected route shows "connected" where its gateway would be.
        if (viewKey == "routes" && key.column == 1 && value == "connected") value.clear();
        pairs.emplace_back(key.jsonKey, std::move(value));
    }
    return jsonObjectFromPairs(pairs);
}

bool uploadSizeAccepted(uint64_t size) { return size >= 1 && size <= kUploadSizeLimit; }

// No byte of a UTF-8 character beyond ASCII is a slash or a backslash.
std::string_view uploadFileName(std::string_view path) {
    // The result is a view into path and must not outlive it. A path ending in a separator gives
    // an empty name.
    const size_t last = path.find_last_of("\\/");
    return last == std::string_view::npos ? path : path.substr(last + 1);
}

std::string uploadBody(std::string_view fileName, std::string_view bytes) {
    return jsonObjectFromPairs({{"name", std::string(fileName)}, {"content_b64", base64Encode(bytes)}});
}

std::string downloadRequestBody(std::string_view path) { return jsonObjectFromPairs({{"path", std::string(path)}}); }

// Assembled by hand so that reboot goes out as a JSON true; the pairs used elsewhere carry
// strings. jsonQuote adds the quotes around the path.
std::string restoreBody(std::string_view path) { return "{\"path\":" + jsonQuote(path) + ",\"reboot\":true}"; }

std::optional<std::string> downloadContent(const JsonValue& answer) {
    const JsonValue& content = answer.get("content_b64");
    // Without this test the "" fallback could turn a missing member into an empty file instead of
    // a failed download.
    if (content.kind() != JsonKind::String) return std::nullopt;
    return base64Decode(content.asString(""));
}

std::string downloadFileName(std::string_view suggested) {
    // Repair comes first, since cutAtCharacter needs valid UTF-8. Keeping the last path part turns
    // "../../etc/hosts" into "hosts".
    const std::string base(uploadFileName(validUtf8(suggested)));
    std::string name;
    for (char c : base)
        if (static_cast<unsigned char>(c) >= 0x80 || allowedInName(static_cast<unsigned char>(c))) name += c;
    // The cut comes before the trim because it can leave a dot or space at the end. A name such as
    // ".." is trimmed to nothing and ends as "download.bin".
    name = cutAtCharacter(name, kDownloadNameLimit);
    trimTrailingDotsAndSpaces(name);
    if (name.empty()) return "download.bin";
    // Tested after the filter, which can create a device name: "C?ON" has become "CON" by now and
    // turns into "_CON".
    if (namesDevice(name)) {
        // The added "_" can push a 259-byte name to 260, so the limit and the trim are applied
        // once more.
        name = cutAtCharacter("_" + name, kDownloadNameLimit);
        trimTrailingDotsAndSpaces(name);
    }
    return name;
}
