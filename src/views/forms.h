// Add and remove forms per view key, and the request bodies of record and file operations. Portable.
#pragma once
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "json/json.h"
#include "login/prompt_field.h"
#include "views/view_table.h"

struct FormField {
    const char* jsonKey;
    const char* label;
    const char* defaultText;
    bool secret;
};

struct KeyColumn {
    const char* jsonKey;
    size_t column;  // cell index in the view's rows
};

struct FormSpec {
    const char* action;
    std::span<const FormField> fields;      // add forms: prompt and body order
    std::span<const KeyColumn> keyColumns;  // remove forms: body order
};

struct KeyedForm {
    std::string_view viewKey;
    FormSpec form;
};

extern const std::span<const KeyedForm> addForms;
extern const std::span<const KeyedForm> removeForms;

// The key's entry in addForms or removeForms (exact comparison), or null.
const FormSpec* addFormFor(std::string_view viewKey);
const FormSpec* removeFormFor(std::string_view viewKey);

// An add form's values while its request is out, to open the form again if the router refuses;
// wiped when dropped (they may hold a password).
struct KeptFormValues {
    std::vector<PromptField> fields;
    KeptFormValues() = default;
    KeptFormValues(const KeptFormValues&) = delete;
    KeptFormValues& operator=(const KeptFormValues&) = delete;
    ~KeptFormValues() { clear(); }
    void clear();
};

// "Create router backup" for the Files view, else "Add router record".
const char* addFormTitle(std::string_view viewKey);
// One prompt field per form field, in order, holding its default.
std::vector<PromptField> promptFieldsFor(const FormSpec& form);
// Field i's key with value i, in form order; every value a JSON string, empty ones kept.
std::string addRecordBody(const FormSpec& form, std::span<const PromptField> values);
// The remove body for the row behind a selected item; none when nothing may be removed (a Files
// entry that is missing, not removable or without a path).
std::optional<std::string> removeRecordBody(std::string_view viewKey, const FormSpec& form, const ViewTable& table,
                                            RowIndex row);

constexpr uint64_t kUploadSizeLimit = 49151;
constexpr size_t kUploadBodyLimit = 65536;
constexpr size_t kDownloadNameLimit = 259;

bool uploadSizeAccepted(uint64_t size);
// The part of a chosen path (UTF-8) after its last slash or backslash.
std::string_view uploadFileName(std::string_view path);
std::string uploadBody(std::string_view fileName, std::string_view bytes);
std::string downloadRequestBody(std::string_view path);
std::string restoreBody(std::string_view path);
// The bytes of a download answer; none when its content_b64 is not a text.
std::optional<std::string> downloadContent(const JsonValue& answer);

// The router's suggested download name as a plain file name of at most kDownloadNameLimit bytes of UTF-8, cut
// between characters, that cannot leave the chosen folder, name a device or stream, or be empty
// ("download.bin"). Invalid UTF-8 becomes U+FFFD, as the name is shown.
std::string downloadFileName(std::string_view suggested);
