#include "views/view_populate.h"

#include <new>

#include "json/json.h"
#include "net/api.h"
#include "views/view_definitions.h"

namespace {

const ViewDefinition* loadable(std::string_view key) {
    const ViewDefinition* definition = viewDefinition(key);
    return definition && definition->fetch != Fetch::None && definition->rows ? definition : nullptr;
}

// The scan is read without the ok test, but an answer that cannot be a scan
// result still says why the list is empty.
bool scanAnswered(const JsonValue& answer) {
    if (answer.kind() != JsonKind::Object) return false;
    return answer.get("hosts").kind() == JsonKind::Array || isOk(answer);
}

JsonDocument fetchAnswer(const ViewDefinition& definition, const RouterCall& call, ViewTable& table) {
    if (definition.fetch == Fetch::CheckedGet) return apiGetChecked(call, definition.action, table.statusMessage);
    uint32_t transportError = 0;
    JsonDocument answer = apiPost(call, definition.action, "{}", &transportError);
    if (!scanAnswered(answer.root())) table.statusMessage = loadFailureText(answer.root(), transportError);
    return answer;
}

}  // namespace

void populateTable(std::string_view viewKey, const RouterCall& call, ViewTable& table) {
    table.clear();
    const ViewDefinition* definition = loadable(viewKey);
    if (!definition) return;
    JsonDocument answer = fetchAnswer(*definition, call, table);
    table.setByteLimit(rowByteLimit(answer.textSize()));
    buildRows(viewKey, answer.root(), table);
}

bool hasViewHandler(std::string_view viewKey) { return loadable(viewKey) != nullptr; }

void buildRows(std::string_view viewKey, const JsonValue& answer, ViewTable& table) {
    const ViewDefinition* definition = loadable(viewKey);
    if (!definition) return;
    bool failed = false;
    try {
        definition->rows(answer, table);
    } catch (const std::bad_alloc&) {
        failed = true;  // a handler's own texts (a path, a formatted size) ran out of memory
    }
    // Rows past the limit (or past the memory there was) are no table at all.
    if (failed || table.overLimit()) {
        table.release();
        table.statusMessage = kLoadFailed;
    }
}
