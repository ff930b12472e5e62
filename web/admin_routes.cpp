// The route table of the administration pages: each page adds its line here.

#include "web/admin_pages.h"
#include "web/builtin_content.h"
#include "web/filter_page.h"
#include "web/help_pages.h"
#include "web/main_page.h"
#include "web/metrics_page.h"
#include "web/page_answers.h"
#include "web/pfo_options_page.h"
#include "web/status_feed.h"

namespace qf {

void RegisterAdminRoutes(AdminPages& pages) {
    pages.Add(u"/Style.css", RouteMatch::Exact,
              [](const AdminContext&, const WebRequest&, WebResponse& response) {
                  response.contentType = u"text/css";
                  response.body = Utf8ToText(StyleSheet());
              });
    pages.Add(u"/", RouteMatch::Exact, MainPage);
    pages.Add(u"/PFOStatus", RouteMatch::Prefix, StatusFeed);
    pages.Add(u"/PFOOptions", RouteMatch::Folder, PFOOptionsPage);
    pages.Add(u"/PFOIPFilters", RouteMatch::Folder, FilterPage);
    AddHelpRoutes(pages);
    // The server streams "/LogTail/" itself; anything longer is unknown.
    pages.Add(u"/LogTail", RouteMatch::Folder,
              [](const AdminContext&, const WebRequest& request, WebResponse& response) {
                  AnswerNotFound(request, response);
              });
    pages.Add(u"/metrics", RouteMatch::Exact, MetricsPage);
}

}  // namespace qf
