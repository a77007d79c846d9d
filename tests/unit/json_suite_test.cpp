// Every file of the public JSON parsing suite goes through the reader: nothing
// may crash or read out of bounds, and accepted documents must give the same
// values as a strict parser except where the lenient rules differ.
#include "json/json.h"
#include "json_test_util.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include <nlohmann/json.hpp>

namespace fs = std::filesystem;

namespace {

const fs::path kSuiteDir = fs::path(TESSALY_TESTDATA) / "jsontestsuite" / "test_parsing";

// Binary mode keeps line ends and odd bytes as they are on every platform. A file that cannot be
// opened gives an empty string, not an error, and an empty text parses to null.
std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Directory order is unspecified, so the paths are sorted to make failures come in the same order
// on each run. A missing directory throws.
std::vector<fs::path> suiteFiles() {
    std::vector<fs::path> files;
    for (const auto& entry : fs::directory_iterator(kSuiteDir))
        if (entry.is_regular_file() && entry.path().extension() == ".json") files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    return files;
}

// Calls every accessor on every node.
size_t walk(const JsonValue& v) {
    // The node counts itself, so the result is at least 1. The accessors below run whatever the
    // kind is, because each must cope with a value of the wrong kind.
    size_t n = 1;
    (void)v.asBool(false);
    (void)v.asNumber(0);
    (void)v.asString("");
    (void)v.get("a");
    (void)v.at(0);
    for (size_t i = 0; i < v.size(); ++i) n += walk(v.at(i));
    for (size_t i = 0; i < v.memberCount(); ++i) {
        // Compares addresses, not values: the search by key has to land on the very node that the
        // index gives. This holds because an object keeps one member per key.
        EXPECT_EQ(&v.get(v.memberKey(i)), &v.memberValue(i));
        n += walk(v.memberValue(i));
    }
    return n;
}

// Writes the strict parser's tree in the format of jsonDump, using the same number and string
// helpers. Objects need no sorting here, since nlohmann::json keeps its keys in byte order by
// default, as the reader does.
void dumpStrict(std::string& out, const nlohmann::json& j) {
    switch (j.type()) {
        case nlohmann::json::value_t::null: out += "null"; break;
        case nlohmann::json::value_t::boolean: out += j.get<bool>() ? "true" : "false"; break;
        // Integers go through double because that is what asNumber() gives; 9007199254740993
        // therefore becomes 9007199254740992 on both sides.
        case nlohmann::json::value_t::number_integer: jsonDumpNumber(out, static_cast<double>(j.get<int64_t>())); break;
        case nlohmann::json::value_t::number_unsigned:
            // The strict parser stores integers without a minus sign as unsigned, so values above
            // the int64_t range must be fetched as uint64_t.
            jsonDumpNumber(out, static_cast<double>(j.get<uint64_t>()));
            break;
        case nlohmann::json::value_t::number_float: jsonDumpNumber(out, j.get<double>()); break;
        case nlohmann::json::value_t::string: jsonDumpString(out, j.get_ref<const std::string&>()); break;
        case nlohmann::json::value_t::array: {
            out.push_back('[');
            bool first = true;
            for (const auto& item : j) {
                if (!first) out.push_back(',');
                first = false;
                dumpStrict(out, item);
            }
            out.push_back(']');
            break;
        }
        case nlohmann::json::value_t::object: {
            out.push_back('{');
            bool first = true;
            for (const auto& [key, value] : j.items()) {
                if (!first) out.push_back(',');
                first = false;
                jsonDumpString(out, key);
                out.push_back(':');
                dumpStrict(out, value);
            }
            out.push_back('}');
            break;
        }
        // No JSON value dumps as a bare question mark, so an unexpected type shows up as a
        // mismatch.
        default: out += "?"; break;
    }
}

}  // namespace

TEST(JsonSuite, LoneSurrogatesBecomeReplacementCharacters) {
    const std::pair<const char*, const char*> cases[] = {
        {"i_object_key_lone_2nd_surrogate.json", R"({"\xEF\xBF\xBD":0})"},
        {"i_string_1st_surrogate_but_2nd_missing.json", R"(["\xEF\xBF\xBD"])"},
        {"i_string_1st_valid_surrogate_2nd_invalid.json", R"(["\xEF\xBF\xBD\xE1\x88\xB4"])"},
        {"i_string_incomplete_surrogate_and_escape_valid.json", R"(["\xEF\xBF\xBD\x0A"])"},
        {"i_string_incomplete_surrogate_pair.json", R"(["\xEF\xBF\xBDa"])"},
        {"i_string_incomplete_surrogates_escape_valid.json", R"(["\xEF\xBF\xBD\xEF\xBF\xBD\x0A"])"},
        {"i_string_invalid_lonely_surrogate.json", R"(["\xEF\xBF\xBD"])"},
        {"i_string_invalid_surrogate.json", R"(["\xEF\xBF\xBDabc"])"},
        {"i_string_inverted_surrogates_U+1D11E.json", R"(["\xEF\xBF\xBD\xEF\xBF\xBD"])"},
        {"i_string_lone_second_surrogate.json", R"(["\xEF\xBF\xBD"])"},
    };
    for (const auto& [name, expected] : cases)
        EXPECT_EQ(jsonDump(parseJson(readFile(kSuiteDir / name)).root()), expected) << name;
}

TEST(JsonSuite, EveryFileParsesWithoutFault) {
    std::vector<fs::path> files = suiteFiles();
    // Without this floor an empty or half-filled directory would pass, as the loop would have
    // little or nothing to check.
    ASSERT_GT(files.size(), 300u) << kSuiteDir;
    for (const fs::path& f : files) {
        std::string text = readFile(f);
        JsonDocument doc = parseJson(text);
        // The count cannot drop below 1; what is tested is that the walk finishes and that its
        // member checks hold.
        EXPECT_GE(walk(doc.root()), 1u) << f.filename();
    }
}

TEST(JsonSuite, AcceptedFilesMatchAStrictParser) {
    // Where the lenient rules give a different tree, the expected result is
    // spelled out here with the reason.
    const std::map<std::string, std::pair<std::string, const char*>> differences = {
        {"y_number_minus_zero.json", {"[-0]", "atof keeps the sign of -0; the strict parser reads an integer 0"}},
        {"y_number_negative_zero.json", {"[-0]", "atof keeps the sign of -0; the strict parser reads an integer 0"}},
    };
    size_t compared = 0;
    size_t documented = 0;
    for (const fs::path& f : suiteFiles()) {
        std::string name = f.filename().string();
        // Only names that start with y_ are compared, the files a strict parser has to accept.
        // nlohmann::json::parse throws on invalid text, so other files could end the test here.
        if (name.rfind("y_", 0) != 0) continue;
        std::string text = readFile(f);
        std::string ours = jsonDump(parseJson(text).root());
        auto diff = differences.find(name);
        if (diff != differences.end()) {
            EXPECT_EQ(ours, diff->second.first) << name << " (" << diff->second.second << ")";
            ++documented;
            continue;
        }
        std::string strict;
        dumpStrict(strict, nlohmann::json::parse(text));
        EXPECT_EQ(ours, strict) << name;
        ++compared;
    }
    // Every listed difference must have met its file, so an entry whose file is renamed or removed
    // is noticed.
    EXPECT_EQ(documented, differences.size());
    EXPECT_GT(compared, 80u);
}
