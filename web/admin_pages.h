#pragma once
// The administration pages: the WebRequestHandler of both web server instances. A route table
// sends each request to its page, after the same-origin check every POST must pass.
//
// Threads: Handle runs on the connection threads, several at once; the table is filled before
// the first request and only read afterwards. Pages lock what they share (PFOListLock) and
// reach the window only through WindowCommands.

#include <functional>
#include <vector>

#include "base/text_catalog.h"
#include "config/portable_path.h"
#include "config/settings.h"
#include "display/server_status.h"
#include "engine/engine_state.h"
#include "web/request_handler.h"
#include "web/window_commands.h"

namespace qf {

struct AdminContext {
    EngineState& engine;
    const TextCatalog& texts;
    WindowCommands& window;
    // The settings record: read and change it only inside window.OnWindowThread.
    Settings& settings;
    // Where relative and stored paths start (the filter page's files).
    PathContext paths;
    // What the maker's server said: the main page's updates notice.
    ServerStatus& server;
};

using AdminPage = std::function<void(const AdminContext&, const WebRequest&, WebResponse&)>;

enum class RouteMatch {
    Exact,   // the path is the route
    Prefix,  // the path begins with the route
    // The path begins with the route; a path that does not end with "/" is redirected to
    // itself + "/" (301), the form data kept.
    Folder,
};

class AdminPages : public WebRequestHandler {
  public:
    // With every route of RegisterAdminRoutes.
    explicit AdminPages(AdminContext context);
    // Routes are tried in the order they were added; the first match answers.
    void Add(TextView route, RouteMatch match, AdminPage page);
    void Handle(const WebRequest& request, WebResponse& response) override;

  private:
    struct Route {
        Text path;
        RouteMatch match;
        AdminPage page;
    };
    AdminContext context_;
    std::vector<Route> routes_;
};

// The route table, one line per page (admin_routes.cpp).
void RegisterAdminRoutes(AdminPages& pages);

}  // namespace qf
