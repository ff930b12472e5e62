#pragma once
// The handler the program runs until the administration pages exist: the style sheet at
// "/Style.css" and the not-found page for every other path.

#include "web/request_handler.h"

namespace qf {

// The answer to a path that names nothing: status "404 Not Found" and a page with a link home.
void AnswerNotFound(WebResponse& response, double browserVersion);

class FallbackHandler : public WebRequestHandler {
  public:
    void Handle(const WebRequest& request, WebResponse& response) override;
};

}  // namespace qf
