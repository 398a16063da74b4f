/*
 * Registers the HTTP handlers that play the engine and let tests watch and steer it. A request
 * first passes the pre-routing handler, which records and logs it unless its path is under
 * /__test/, and then reaches its route. Engine routes check the token themselves and answer as the
 * switches say. Test routes feed and read the Recorder: events posted by the pages come back from
 * /__test/events, and queued commands and scripts wait there until the session page fetches them.
 */
#include "routes.hpp"

#include <algorithm>
#include <cctype>

#include "output.hpp"
#include "pages.hpp"

namespace stand_in {
namespace {

using nlohmann::json;

std::string lower(std::string text) {
    // The lambda takes unsigned char because std::tolower is undefined for negative values, which
    // a plain char can hold.
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

// The X-Quorvel-* headers of a request, by lower-case name.
json quorvel_headers(const httplib::Request& request) {
    json headers = json::object();
    for (const auto& [name, value] : request.headers) {
        const std::string key = lower(name);
        // Names are lowered before the test, so X-Quorvel-Desktop and x-quorvel-desktop land under
        // one key; if a header repeats, the last value stays.
        if (key.starts_with("x-quorvel-")) headers[key] = value;
    }
    return headers;
}

// The query parameters of a request, decoded, by name.
json query_of(const httplib::Request& request) {
    json query = json::object();
    // A repeated parameter keeps only its last value.
    for (const auto& [name, value] : request.params) query[name] = value;
    return query;
}

bool has_token(const httplib::Request& request, const std::string& token) {
    // Presence is checked as well, because get_header_value returns an empty string for an absent
    // header.
    return request.has_header("X-Quorvel-Token") && request.get_header_value("X-Quorvel-Token") == token;
}

void answer_json(httplib::Response& response, int status, const json& body) {
    response.status = status;
    response.set_content(body.dump(), "application/json");
}

// With exceptions off, malformed JSON gives a discarded value, which fails the callers' is_object
// checks and so ends in a 400.
json parse_body(const httplib::Request& request) { return json::parse(request.body, nullptr, false); }

}  // namespace

// The server runs handlers on several threads; what they change goes through Recorder and
// Shutdown, which do their own locking.
void add_routes(httplib::Server& server, const RouteContext& context) {
    // Every request but the test routes is recorded and logged, so tests see
    // what the shell sent even after the stand-in has gone.
    server.set_pre_routing_handler([&context](const httplib::Request& request, httplib::Response&) {
        if (!request.path.starts_with("/__test/")) {
            const json headers = quorvel_headers(request);
            context.recorder.record({{"kind", "request"},
                                     {"method", request.method},
                                     {"path", request.path},
                                     {"query", query_of(request)},
                                     {"headers", headers}});
            const bool token_ok = has_token(request, context.token);
            // A quit request with the right token logs as "request POST /api/desktop/quit token
            // valid desktop 1". The token's state is only reported here; refusing is left to the
            // routes.
            say("request " + request.method + " " + request.path + " token " +
                (request.has_header("X-Quorvel-Token") ? (token_ok ? "valid" : "wrong") : "missing") +
                (request.has_header("X-Quorvel-Desktop") ? " desktop " + request.get_header_value("X-Quorvel-Desktop")
                                                         : ""));
        }
        // Unhandled lets the server go on to the matching route.
        return httplib::Server::HandlerResponse::Unhandled;
    });

    server.Get("/api/health", [&context](const httplib::Request& request, httplib::Response& response) {
        if (!has_token(request, context.token)) return answer_json(response, 401, {{"ok", false}});
        response.status = context.switches.health_status;
        // The body is sent exactly as the switch gives it, so it need not be valid JSON.
        response.set_content(context.switches.health_body, "application/json");
    });

    server.Post("/api/desktop/quit", [&context](const httplib::Request& request, httplib::Response& response) {
        const bool desktop = request.get_header_value("X-Quorvel-Desktop") == "1";
        // Both are required: a valid token without X-Quorvel-Desktop set to exactly "1" still gets
        // 403.
        if (!has_token(request, context.token) || !desktop) return answer_json(response, 403, {{"ok", false}});
        answer_json(response, 200, {{"ok", true}});
        // The caller has its 200 either way, so ignoring the request looks like agreement from
        // outside.
        if (context.switches.ignore_quit) {
            say("quit requested; ignoring it");
            return;
        }
        // Shutdown keeps the first reason, so a repeated quit request changes nothing.
        context.shutdown.request("quit requested");
    });

    server.Get("/__quorvel/session", [&context](const httplib::Request& request, httplib::Response& response) {
        // The token comes as query parameter t here, not in the header the API routes read.
        if (request.get_param_value("t") != context.token) {
            response.status = 403;
            response.set_content("wrong session token\n", "text/plain");
            return;
        }
        response.set_content(session_page(context.switches.page_quit), "text/html; charset=utf-8");
    });

    server.Get("/__test/frame", [](const httplib::Request&, httplib::Response& response) {
        response.set_content(frame_page(), "text/html; charset=utf-8");
    });

    // A script on the engine's origin, which the policy of a packaged page
    // must refuse; it marks the page when it runs.
    server.Get("/__test/csp-remote.js", [](const httplib::Request&, httplib::Response& response) {
        response.set_content("window.cspRemoteRan = true;\n", "text/javascript; charset=utf-8");
    });

    // Where a page that probes its content-security policy reports what it
    // could run.
    server.Get("/__test/csp-report", [&context](const httplib::Request& request, httplib::Response& response) {
        // Requests under /__test/ skip the general recording, so this is the report's only trace.
        context.recorder.record({{"kind", "csp-report"}, {"query", query_of(request)}});
        response.set_content("recorded\n", "text/plain; charset=utf-8");
    });

    server.Get("/__test/events", [&context](const httplib::Request&, httplib::Response& response) {
        answer_json(response, 200, context.recorder.events());
    });

    server.Post("/__test/record", [&context](const httplib::Request& request, httplib::Response& response) {
        json event = parse_body(request);
        // Recorder::record adds its time under "t", which works only on an object, so other JSON
        // must be turned away here.
        if (!event.is_object() || !event.contains("kind")) return answer_json(response, 400, {{"ok", false}});
        context.recorder.record(std::move(event));
        answer_json(response, 200, {{"ok", true}});
    });

    server.Post("/__test/command", [&context](const httplib::Request& request, httplib::Response& response) {
        json command = parse_body(request);
        // The order matters: operator[] throws on a non-object and would insert a null for a
        // missing key, so type and presence are tested first.
        if (!command.is_object() || !command.contains("command") || !command["command"].is_string() ||
            (command.contains("detail") && !command["detail"].is_object())) {
            return answer_json(response, 400, {{"ok", false}});
        }
        // Copies known keys only. The page looks for script before command, so a stray script
        // field in the body would otherwise run in place of the command.
        json queued = {{"command", command["command"]}};
        // Missing keys stay missing: the page sends the bare event whenever detail is not
        // undefined, and a null would count.
        if (command.contains("args")) queued["args"] = command["args"];
        if (command.contains("detail")) queued["detail"] = command["detail"];
        context.recorder.queue_command(std::move(queued));
        answer_json(response, 200, {{"ok", true}});
    });

    // A script for the session page to run.
    server.Post("/__test/script", [&context](const httplib::Request& request, httplib::Response& response) {
        json script = parse_body(request);
        if (!script.is_object() || !script.contains("script") || !script["script"].is_string()) {
            return answer_json(response, 400, {{"ok", false}});
        }
        // Scripts share the commands' queue, so the page takes both in the order they were posted.
        context.recorder.queue_command({{"script", script["script"]}});
        answer_json(response, 200, {{"ok", true}});
    });

    // A file to download under the name the query gives, whatever it is.
    server.Get("/__test/download", [](const httplib::Request& request, httplib::Response& response) {
        const std::string name = request.get_param_value("name");
        // The attachment disposition makes the browser download the answer instead of showing it.
        response.set_header("Content-Disposition", "attachment; filename=\"" + name + "\"");
        response.set_content(request.get_param_value("body"), "application/octet-stream");
    });

    // The engine sending the page elsewhere.
    server.Get("/__test/redirect", [](const httplib::Request& request, httplib::Response& response) {
        response.set_redirect(request.get_param_value("to"));
    });

    server.Get("/__test/next-command", [&context](const httplib::Request&, httplib::Response& response) {
        // Taking a command removes it; an empty queue answers null, on which the page waits and
        // asks again.
        answer_json(response, 200, context.recorder.next_command());
    });
}

}  // namespace stand_in
