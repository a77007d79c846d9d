// Entry points of the simulated router's data: model creation, the action
// dispatcher and the identity used by the announcements.
#include "router_state.h"

#include <cstring>

namespace {

// Callers see RouterModel only as a declared name, and deleting needs the full type, so the
// pointer carries this function as its deleter.
void destroyModel(RouterModel* m) { delete m; }

// The first match over the five tables wins, so an action name repeated in a later table would not
// be reached.
const ActionEntry* findAction(const std::string& name) {
    for (const ActionEntry* table : {netActions, systemActions, fileActions, serviceActions, consoleActions})
        for (const ActionEntry* e = table; e->name; ++e)
            if (name == e->name) return e;
    return nullptr;
}

std::string errorAnswer(const std::string& reason) {
    Json a = {{"ok", false}, {"error", reason}};
    // Invalid UTF-8 is replaced, since dump would otherwise throw, and this runs inside catch
    // blocks where nothing further catches it.
    return a.dump(-1, ' ', false, Json::error_handler_t::replace);
}

bool blank(const std::string& s) { return s.find_first_not_of(" \t\r\n") == std::string::npos; }

// Secrets in a request body are cleared as soon as the request is done.
struct SecretWiper {
    Json& body;
    ~SecretWiper() {
        // The body may have parsed to a list or a number before being refused; items() is meant
        // for objects here.
        if (!body.is_object()) return;
        for (auto& [key, value] : body.items())
            if (value.is_string() &&
                (key.find("password") != std::string::npos || key.find("secret") != std::string::npos))
                wipe(value.get_ref<std::string&>());
    }
};

}  // namespace

std::unique_ptr<RouterModel, void (*)(RouterModel*)> createRouterModel(const SimScale& scale) {
    std::unique_ptr<RouterModel, void (*)(RouterModel*)> m(new RouterModel, destroyModel);
    m->scale = scale;
    m->started = std::chrono::steady_clock::now();
    // The order matters: the ARP table is built from the leases, and the sample backups from the
    // interfaces. The names given in scale come last so that they override the seeded ones.
    seedRouter(*m);
    seedNetTables(*m);
    seedSystemTables(*m);
    seedFiles(*m);
    seedServiceTables(*m);
    if (!scale.identity.empty()) m->hostname = scale.identity;
    if (!scale.mac.empty()) m->mac = scale.mac;
    return m;
}

bool handleRouterAction(RouterModel& model, const std::string& action, const std::string& query,
                        const std::string& method, const std::string& body, std::string& responseJson) {
    const ActionEntry* entry = findAction(action);
    if (!entry) {
        responseJson = errorAnswer("Unknown action: " + mapInputBytes(action));
        return false;
    }
    Call call{query, method, Json::object(), body.size()};
    // Declared after call, so it is destroyed first, while the body still exists, also when the
    // handler throws.
    SecretWiper wiper{call.body};
    try {
        // Read actions skip this block: their method and body are not checked, and the handler
        // gets an empty object.
        if (entry->changes) {
            if (method != "POST") refuse(action + " must be sent with POST");
            if (blank(body)) refuse("the request body must be a JSON object");
            call.body = Json::parse(mapInputBytes(body));
            if (!call.body.is_object()) refuse("the request body must be a JSON object");
        }
        responseJson = entry->handler(model, call);
    } catch (const Refusal& r) {
        responseJson = errorAnswer(r.reason);
    } catch (const Json::parse_error&) {
        // The catches run from special to general; a parse error is also a Json::exception and has
        // to come first.
        responseJson = errorAnswer("the request body is not valid JSON");
    } catch (const Json::exception& e) {
        responseJson = errorAnswer(std::string("bad request: ") + e.what());
    } catch (const std::exception& e) {
        responseJson = errorAnswer(std::string("internal error: ") + e.what());
    } catch (...) {
        responseJson = errorAnswer("internal error");
    }
    unmapOutputBytes(responseJson);
    // True means that the action exists, even when the answer says "ok" false.
    return true;
}

SimIdentity routerIdentity(const RouterModel& model) {
    return {model.hostname, model.mac, model.version, model.platform, model.board, "bridge"};
}
