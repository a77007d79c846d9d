#include "views/view_populate.h"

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
    definition->rows(answer.root(), table);
}

bool hasViewHandler(std::string_view viewKey) { return loadable(viewKey) != nullptr; }

void buildRows(std::string_view viewKey, const JsonValue& answer, ViewTable& table) {
    if (const ViewDefinition* definition = loadable(viewKey)) definition->rows(answer, table);
}
