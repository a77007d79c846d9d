// Shared by the router model tests: one model per test and a call helper that
// parses the answer.
#pragma once
#include "router_model.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <string>

using nlohmann::json;

struct ModelTest : ::testing::Test {
    std::unique_ptr<RouterModel, void (*)(RouterModel*)> model = createRouterModel(SimScale{});

    std::string raw(const std::string& action, const std::string& method = "GET", const std::string& body = "",
                    const std::string& query = "") {
        std::string out;
        bool known = handleRouterAction(*model, action, query.empty() ? "action=" + action : query, method, body, out);
        EXPECT_TRUE(known) << action;
        return out;
    }
    json get(const std::string& action) { return json::parse(raw(action)); }
    json post(const std::string& action, const json& body) { return json::parse(raw(action, "POST", body.dump())); }
    json postText(const std::string& action, const std::string& body) { return json::parse(raw(action, "POST", body)); }
};

inline bool isOk(const json& answer) { return answer.is_object() && answer.value("ok", false) == true; }
