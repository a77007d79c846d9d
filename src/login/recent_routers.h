// The routers signed in to most recently, for the login window's address pop-up. Portable.
//
// Kept in the settings file's [RecentRouters] section, newest first as Router1 to Router10, each
// value "<address>|<user>|<0 or 1>|<pin>" with "%", "|", '"', control characters, bytes beyond
// ASCII and spaces at a field's ends written as %XX, so the line means the same in any code page
// and survives the profile functions' trimming and quote stripping. Never a password.
#pragma once
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

struct IniText;

struct RecentRouter {
    std::string address;  // as typed: scheme, host, port
    std::string user;
    bool allowUnencrypted = false;
    std::string pinnedKey;  // a public-key pin, or empty
};
using RecentRouters = std::vector<RecentRouter>;

constexpr size_t kRecentRouterLimit = 10;
// The login window's limits: longer fields never come from a sign-in.
constexpr size_t kRecentAddressLimit = 255;
constexpr size_t kRecentUserLimit = 127;
constexpr char kRecentRoutersSection[] = "RecentRouters";

// Whether two entries are one router and user: the user byte for byte; the addresses as
// endpoints when both parse (so "10.0.0.1" and "https://10.0.0.1:443" are one), else as text with
// ASCII case ignored.
bool sameRecentRouter(const RecentRouter& a, const RecentRouter& b);

// A successful sign-in: the entry goes to the top, replacing the one of the same router and user,
// and the list keeps its newest kRecentRouterLimit. An entry that could not come from a sign-in
// (empty or too long address or user, a malformed pin, a pin with unencrypted services) is ignored.
bool rememberRouter(RecentRouters& routers, const RecentRouter& entry);

// Indices of the entries whose address starts with the typed text (ASCII case ignored), newest
// first; every entry for an empty text.
std::vector<size_t> matchingRouters(const RecentRouters& routers, std::string_view typed);

std::string recentRouterKey(size_t index);  // "Router1" for index 0
std::string recentRouterValue(const RecentRouter& entry);
// False for a value that is not a whole valid entry.
bool parseRecentRouterValue(std::string_view value, RecentRouter& entry);

// Every key of the section is read; a malformed or missing one is skipped, a repeated router and
// user keeps its first (newer) entry.
RecentRouters recentRoutersFromValues(const std::vector<std::string>& valuesByKey);
RecentRouters loadRecentRouters(const IniText& ini);
// Writes all kRecentRouterLimit keys; the ones past the list's end are emptied.
void saveRecentRouters(const RecentRouters& routers, IniText& ini);
// Room for the longest value (every byte escaped).
constexpr size_t kRecentRouterValueBuffer = 3 * (kRecentAddressLimit + kRecentUserLimit + 64) + 8;
