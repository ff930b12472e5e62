#pragma once
// "/metrics": the PFOs' state and traffic in the Prometheus text format, for the monitoring
// an administrator already runs. Counters end in "_total"; bytes and seconds are the units.

#include "web/admin_pages.h"

namespace qf {

void MetricsPage(const AdminContext& context, const WebRequest& request, WebResponse& response);

}  // namespace qf
