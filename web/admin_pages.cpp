/*
 * Sends each administration request to the page of the first route whose rule accepts its path,
 * after a POST has passed the same-origin check. The table is filled at construction, and a path
 * no route accepts gets the not-found answer.
 */
#include "web/admin_pages.h"

#include "web/form_fields.h"
#include "web/page_answers.h"

namespace qf {
namespace {

// Prefix and Folder routes both only need the path to start with the route, so "/PFOOptions/x"
// matches the route "/PFOOptions".
bool Matches(TextView path, TextView route, RouteMatch match) {
    return match == RouteMatch::Exact ? path == route : path.starts_with(route);
}

}  // namespace

AdminPages::AdminPages(AdminContext context) : context_(context) { RegisterAdminRoutes(*this); }

void AdminPages::Add(TextView route, RouteMatch match, AdminPage page) {
    routes_.push_back({Text(route), match, std::move(page)});
}

void AdminPages::Handle(const WebRequest& request, WebResponse& response) {
    // A form another site's page sends here with the administrator's browser changes nothing.
    if (request.method == u"POST" && !FromThisServer(request))
        return AnswerCrossSiteRefusal(request, response);
    const IndexedForm form(FormData(request));
    for (const Route& route : routes_) {
        if (!Matches(request.path, route.path, route.match)) continue;
        // A Folder route reached without the final slash is redirected instead of served, and the
        // early return means no later route is tried.
        if (route.match == RouteMatch::Folder && !request.path.ends_with(u'/'))
            return AnswerTrailingSlash(request, response);
        return route.page(context_, request, response);
    }
    AnswerNotFound(request, response);
}

}  // namespace qf
