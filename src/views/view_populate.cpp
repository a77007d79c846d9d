#include "views/view_populate.h"

#include <new>

#include "json/json.h"
#include "net/api.h"
#include "views/view_definitions.h"
#include "views/view_handlers.h"

namespace {

const ViewDefinition* loadable(std::string_view key) {
    const ViewDefinition* definition = viewDefinition(key);
    const bool builds = definition && (definition->rows || definition->items);
    return builds && definition->fetch != Fetch::None ? definition : nullptr;
}

// The scan is read without the ok test, but an answer that cannot be a scan
// result still says why the list is empty.
bool scanAnswered(const JsonValue& answer) {
    if (answer.kind() != JsonKind::Object) return false;
    return answer.get("hosts").kind() == JsonKind::Array || isOk(answer);
}

JsonDocument fetchAnswer(const ViewDefinition& definition, const RouterCall& call, ViewTable& table,
                         JsonItemSink* sink) {
    if (definition.fetch == Fetch::CheckedGet) return apiGetChecked(call, definition.action, table.statusMessage, sink);
    uint32_t transportError = 0;
    JsonDocument answer = apiPost(call, definition.action, "{}", &transportError, sink);
    if (!scanAnswered(answer.root())) table.statusMessage = loadFailureText(answer.root(), transportError);
    return answer;
}

void failLoad(ViewTable& table) {
    table.release();
    table.statusMessage = kLoadFailed;
}

// Appends the row of each element as the reader hands it over; an array that starts again (a
// later duplicate of its member) starts the rows again, as the later member is the one read.
class RowSink final : public JsonItemSink {
public:
    RowSink(const ArrayRows& list, ViewTable& table) : JsonItemSink(list.array), list_(list), table_(table) {}

    void begin(size_t textSize) override {
        table_.clear();
        table_.setByteLimit(rowByteLimit(textSize));
        refused_ = false;
    }
    void item(const JsonValue& element, size_t textRead) override {
        if (refused_ || table_.overLimit()) return;
        try {
            appendElementRow(element, list_, table_);
        } catch (const std::bad_alloc&) {
            refused_ = true;
        }
        // The rows so far against the text so far: a flood of tiny items is refused within its
        // first megabytes instead of after millions of rows.
        if (table_.usedBytes() > rowByteLimit(textRead)) refused_ = true;
    }
    // Out of memory, or rows out of proportion to their text.
    bool refused() const { return refused_; }

private:
    const ArrayRows& list_;
    ViewTable& table_;
    bool refused_ = false;
};

void populateStreamed(const ViewDefinition& definition, const ArrayRows& list, const RouterCall& call,
                      ViewTable& table) {
    RowSink sink(list, table);
    JsonDocument answer = fetchAnswer(definition, call, table, &sink);
    // No answer, a cut one, or one whose member is no array after all: none of those rows count.
    if (answer.root().get(list.array).kind() != JsonKind::Array) {
        std::string status = std::move(table.statusMessage);
        table.release();
        table.statusMessage = std::move(status);
    } else if (sink.refused() || table.overLimit()) {
        failLoad(table);
        return;
    }
    table.setByteLimit(rowByteLimit(answer.textSize()));
}

}  // namespace

void populateTable(std::string_view viewKey, const RouterCall& call, ViewTable& table) {
    table.clear();
    const ViewDefinition* definition = loadable(viewKey);
    if (!definition) return;
    // Rows made item by item as the answer is read: its whole tree never exists beside the table.
    if (definition->items) {
        populateStreamed(*definition, *definition->items, call, table);
        return;
    }
    JsonDocument answer = fetchAnswer(*definition, call, table, nullptr);
    table.setByteLimit(rowByteLimit(answer.textSize()));
    buildRows(viewKey, answer.root(), table);
}

bool hasViewHandler(std::string_view viewKey) { return loadable(viewKey) != nullptr; }

void buildRows(std::string_view viewKey, const JsonValue& answer, ViewTable& table) {
    const ViewDefinition* definition = loadable(viewKey);
    if (!definition) return;
    bool failed = false;
    try {
        if (definition->items)
            appendArrayRows(answer, *definition->items, table);
        else
            definition->rows(answer, table);
    } catch (const std::bad_alloc&) {
        failed = true;  // a handler's own texts (a path, a formatted size) ran out of memory
    }
    // Rows past the limit (or past the memory there was) are no table at all.
    if (failed || table.overLimit()) failLoad(table);
}
