// Files on the router's storage: listing, Base64 transfer, backups, restore
// and the diagnostic bundle.
#include "router_state.h"

#include <algorithm>

namespace {

// Compared with the size of the whole request body, JSON and Base64 included. Base64 turns 3 bytes
// into 4, so the file itself has to stay below 49152 bytes.
constexpr size_t maxUploadBody = 65536;
const char* const backupDir = "/storage/backups";

// The length is tested first because the subtraction is unsigned and would wrap for a short name.
// Case matters, and a name that consists of the tail alone also matches.
bool endsWith(const std::string& s, const char* tail) {
    std::string t(tail);
    return s.size() >= t.size() && s.compare(s.size() - t.size(), t.size(), t) == 0;
}

// Returns quietly for a usable name and refuses otherwise. The limit of 128 counts bytes, so a
// name with multi-byte characters reaches it sooner.
void checkFileName(const std::string& name) {
    if (name.empty() || name.size() > 128) refuse("name must be 1 to 128 bytes long");
    if (name == "." || name == "..") refuse("invalid file name");
    // A backslash is an ordinary byte in a name on the router's storage, as on any Linux file system.
    for (char ch : name) {
        // Without the cast, bytes from 0x80 up could be negative and fall under the test for
        // control characters, which would refuse UTF-8 names.
        auto c = static_cast<unsigned char>(ch);
        if (c < 0x20 || c == 0x7F || c == '/') refuse("name must not contain slashes or control characters");
    }
}

// Compares full paths, directory included, and gives nullptr when nothing matches. The pointer
// leads into m.files and is good until that list next grows or shrinks.
FileItem* findFile(RouterModel& m, const std::string& path) {
    for (auto& f : m.files)
        if (f.path() == path) return &f;
    return nullptr;
}

FileItem& existingFile(RouterModel& m, const std::string& path) {
    FileItem* f = findFile(m, path);
    // Relies on refuse not returning, since the next line dereferences f.
    if (!f) refuse("no such file: " + path);
    return *f;
}

// Adds the file, or replaces the one at the same path (as a copy onto storage would).
FileItem& storeFile(RouterModel& m, FileItem item) {
    // Looking up the path first keeps paths unique, which findFile needs because it stops at the
    // first match.
    FileItem* old = findFile(m, item.path());
    if (old) {
        // The refusal comes before the assignment, so a protected file keeps its old content.
        if (!old->removable) refuse(old->path() + " is protected and cannot be replaced");
        *old = std::move(item);
        return *old;
    }
    // Adding can move the whole list, so the returned reference is taken afterwards, and
    // references from before must not be used again.
    m.files.push_back(std::move(item));
    return m.files.back();
}

const char* typeOf(const std::string& name) {
    struct Ext {
        const char* tail;
        const char* type;
    };
    // The first matching tail wins. Both tails that give "backup" are also the ones actUpload
    // tests for, so the two places have to change together.
    static const Ext exts[] = {{".backup", "backup"}, {".tar.gz", "backup"},   {".rif", "diagnostic"},
                               {".html", "html"},     {".txt", "text"},        {".log", "text"},
                               {".sh", "script"},     {".pem", "certificate"}, {".crt", "certificate"},
                               {".npk", "package"},   {".conf", "config"}};
    for (const auto& e : exts)
        if (endsWith(name, e.tail)) return e.type;
    // An unlisted ending such as ".pdf" gives the plain type "file".
    return "file";
}

// Carries the size but not the content, which actDownload sends on request.
Json fileJson(const FileItem& f) {
    return {{"name", f.name}, {"type", f.type},   {"size", f.content.size()}, {"modified", f.modified},
            {"dir", f.dir},   {"path", f.path()}, {"removable", f.removable}, {"restorable", f.restorable}};
}

std::string actFiles(RouterModel& m, Call&) {
    Json items = Json::array();
    for (const auto& f : m.files) items.push_back(fileJson(f));
    return okAnswer({{"items", std::move(items)}});
}

std::string actUpload(RouterModel& m, Call& c) {
    if (c.bodySize > maxUploadBody) refuse("upload exceeds the router's 64 KiB limit");
    std::string name = requiredMember(c.body, "name");
    checkFileName(name);
    std::string content;
    if (!base64Decode(requiredMember(c.body, "content_b64"), content)) refuse("content_b64 is not valid Base64");
    // The ending alone decides: "site.tar.gz" goes to the backup directory and can be restored,
    // while "notes.txt" goes to /storage and cannot. The content is not looked at.
    bool backup = endsWith(name, ".backup") || endsWith(name, ".tar.gz");
    FileItem f;
    f.name = name;
    f.dir = backup ? backupDir : "/storage";
    f.type = typeOf(name);
    f.modified = wallClockText();
    f.content = std::move(content);
    f.restorable = backup;
    // f has been moved from after this call, so the log line and the answer read from stored. An
    // upload to the path of an existing removable file replaces it.
    FileItem& stored = storeFile(m, std::move(f));
    logEvent(m, "info file: " + stored.path() + " uploaded (" + std::to_string(stored.content.size()) + " bytes)");
    return okAnswer({{"path", stored.path()}, {"size", stored.content.size()}});
}

std::string actDownload(RouterModel& m, Call& c) {
    // This handler changes nothing, but the path comes in the body, so its table row asks for a
    // POST like the changing actions.
    const FileItem& f = existingFile(m, requiredMember(c.body, "path"));
    return okAnswer({{"name", f.name}, {"size", f.content.size()}, {"content_b64", base64Encode(f.content)}});
}

std::string actDelete(RouterModel& m, Call& c) {
    FileItem& f = existingFile(m, requiredMember(c.body, "path"));
    if (!f.removable) refuse(f.path() + " is protected and cannot be removed");
    // The line is logged before the erase because f refers to the element that is about to go.
    logEvent(m, "info file: " + f.path() + " removed");
    // The distance from the start of the list is the element's index; this works because a vector
    // keeps its elements side by side.
    m.files.erase(m.files.begin() + (&f - m.files.data()));
    return okAnswer();
}

std::string actRestore(RouterModel& m, Call& c) {
    FileItem& f = existingFile(m, requiredMember(c.body, "path"));
    if (!f.restorable) refuse(f.path() + " is not a backup");
    // A request without "reboot" reboots. Booleans count as they are, numbers when they are not
    // zero, and strings when they are "true" or "1"; other strings mean no reboot, and a null,
    // list or object is refused.
    bool reboot = true;
    auto it = c.body.find("reboot");
    if (it != c.body.end()) {
        if (it->is_boolean())
            reboot = it->get<bool>();
        else if (it->is_string())
            reboot = *it == "true" || *it == "1";
        else if (it->is_number())
            reboot = it->get<double>() != 0;
        else
            refuse("reboot must be true or false");
    }
    logEvent(m, "info system: configuration restored from " + f.path());
    if (reboot) pretendReboot(m, "restore finished");
    return okAnswer({{"message", reboot ? "Backup restored, rebooting" : "Backup restored"}});
}

std::string diagnosticText(RouterModel& m) {
    std::string t = "TessalyOS diagnostic bundle\nidentity: " + m.hostname + "\nversion: " + m.version +
                    "\nboard: " + m.board + "\ndevice: " + m.deviceId + "\ncreated: " + wallClockText() +
                    "\n\n[interfaces]\n";
    for (const auto& i : m.interfaces)
        t += i.name + " " + i.type + " mtu " + std::to_string(i.mtu) + (i.up && !i.disabled ? " up" : " down") + "\n";
    t += "\n[routes]\n" + std::to_string(m.routes.size()) + " routes\n\n[log]\n";
    // Takes the last 50 stored lines: with 120 lines the loop starts at 70. Generated log lines
    // are not part of the bundle.
    size_t from = m.logLines.size() > 50 ? m.logLines.size() - 50 : 0;
    for (size_t i = from; i < m.logLines.size(); ++i) t += m.logLines[i] + "\n";
    return t;
}

std::string actBackup(RouterModel& m, Call& c) {
    std::string name = textMember(c.body, "name");
    FileItem f;
    f.modified = wallClockText();
    // This exact name selects the diagnostic bundle; other names, the empty one included, make a
    // configuration backup.
    if (name == "supout-diagnostic") {
        f.name = "supout-diagnostic.rif";
        f.dir = "/storage";
        f.type = "diagnostic";
        f.content = diagnosticText(m);
    } else {
        // Without a name, one is built from the host name and the time. Blanks become '-' and
        // colons are dropped, so "05:06:07" turns into "050607".
        if (name.empty()) {
            std::string stamp = f.modified;
            std::replace(stamp.begin(), stamp.end(), ' ', '-');
            std::erase(stamp, ':');
            name = m.hostname + "-" + stamp;
        }
        // Checked before the suffix is added, because "." and ".." would no longer be recognised
        // with ".backup" behind them.
        checkFileName(name);
        f.name = endsWith(name, ".backup") ? name : name + ".backup";
        // The suffix adds 7 bytes, so the length has to be checked again: a name of 125 bytes
        // passes the first check and is refused here at 132.
        checkFileName(f.name);
        f.dir = backupDir;
        f.type = "backup";
        f.restorable = true;
        f.content = backupText(m);
    }
    FileItem& stored = storeFile(m, std::move(f));
    logEvent(m, "info system: " + stored.type + " " + stored.path() + " saved");
    return okAnswer({{"name", stored.name}, {"path", stored.path()}});
}

}  // namespace

// Writes a readable summary: each interface on a line with its global addresses indented below,
// and the static routes as a bare count.
std::string backupText(const RouterModel& m) {
    std::string t = "# TessalyOS " + m.version + " configuration backup\n# identity " + m.hostname + ", board " +
                    m.board + ", saved " + wallClockText() + "\n\n";
    for (const auto& i : m.interfaces) {
        t += "interface " + i.name + " type " + i.type + " mtu " + std::to_string(i.mtu);
        if (!i.master.empty()) t += " master " + i.master;
        if (i.disabled) t += " disabled";
        t += "\n";
        for (const auto& a : i.addrs)
            if (a.scope == "global") t += "  address " + a.local + "/" + std::to_string(a.prefixlen) + "\n";
    }
    t += "\nstatic-routes " +
         std::to_string(
             std::count_if(m.routes.begin(), m.routes.end(), [](const Route& r) { return r.proto == ProtoStatic; })) +
         "\n";
    return t;
}

// Must run once interfaces and routes exist, because the sample backups are made from them by
// backupText. createRouterModel keeps that order.
void seedFiles(RouterModel& m) {
    // Appends without going through storeFile, so the paths listed below have to differ from each
    // other. ageSeconds is taken off the present time: 86400 * 9 dates a file nine days back.
    auto add = [&](const char* dir, const char* name, std::string content, long ageSeconds, bool removable) {
        FileItem f;
        f.dir = dir;
        f.name = name;
        f.type = typeOf(f.name);
        f.content = std::move(content);
        f.modified = wallClockText(-ageSeconds);
        f.removable = removable;
        f.restorable = f.type == "backup";
        m.files.push_back(std::move(f));
    };
    // The false at the end protects the file: actDelete and storeFile both refuse to touch it.
    add("/etc/config", "network.conf", "# managed by the router, edit through the API\nlan 192.168.88.1/24\n",
        86400 * 9, false);
    add("/etc/config", "firewall.conf", "# managed by the router, edit through the API\nzones lan wan guest voip vpn\n",
        86400 * 9, false);
    add(backupDir, "tessaly-office-weekly.backup", backupText(m), 86400 * 2 + 3000, true);
    add(backupDir, "before-7.16-upgrade.backup", backupText(m), 86400 * 31, true);
    add("/storage", "hotspot-login.html",
        "<!doctype html>\n<title>Guest Wi-Fi</title>\n<p>Welcome to the office guest network.</p>\n", 86400 * 60, true);
    add("/storage", "branch-failover.sh", "#!/bin/sh\n# switch the default route to pppoe-out1 when ether1 fails\n",
        86400 * 14, true);
    add("/storage", "Überblick – Q3.pdf", "%PDF-1.4\n% quarterly overview\n", 86400 * 5, true);
    // Dated bootUptime seconds back, so its time matches the simulated start of the router.
    add("/storage/logs", "boot.log", "router started\nether1 link up\nbridge forwarding\n", long(m.bootUptime), true);
}

const ActionEntry fileActions[] = {
    {"files", actFiles, false},       {"file_upload", actUpload, true},   {"file_download", actDownload, true},
    {"file_delete", actDelete, true}, {"file_restore", actRestore, true}, {"file_backup", actBackup, true},
    {nullptr, nullptr, false},
};
