#pragma once
// Answers every administration page may give: the form data of a request, the same-origin
// rule for state changes, redirects, the not-found page and the refusal of a cross-site form.

#include "web/request_handler.h"

namespace qf {

// The query of a GET, the body of a POST: where the page's fields are.
const Text& FormData(const WebRequest& request);

// True when the request's Origin, or without one its Referer, names the server it was sent to
// (scheme "http" and the request's Host, port included): a page of this server sent it.
bool FromThisServer(const WebRequest& request);
// A page changes state only for a POST from its own pages. (A POST from elsewhere never
// reaches a page: AdminPages refuses it first.)
bool MayChangeState(const WebRequest& request);
// "403 Forbidden" with a page that says why the form was not carried out.
void AnswerCrossSiteRefusal(const WebRequest& request, WebResponse& response);

// "404 Not Found" with a link home.
void AnswerNotFound(const WebRequest& request, WebResponse& response);
// `status` ("301 Moved Permanently", "303 See Other") with a relative Location, so the
// browser keeps the host and port it used, and a page linking to it. `location` is a path
// with its query already encoded.
void AnswerRedirect(const WebRequest& request, WebResponse& response, TextView status,
                    TextView title, TextView location, TextView linkText);
// "303 See Other" home, after a page's Okay or Cancel.
void AnswerReturnHome(const WebRequest& request, WebResponse& response);
// The page for a PFO id that names no PFO (it was deleted, or the program restarted), under
// `heading` (HTML), quoting the id as it was sent.
void AnswerUnknownPFO(const WebRequest& request, WebResponse& response, TextView heading,
                      TextView idAsEntered);

// The 301 to `path` + "/", the form data kept as the query.
void AnswerTrailingSlash(const WebRequest& request, WebResponse& response);

// The value of a scroll holder field as written back into a page: a number.
Text ScrollPosition(TextView value);

}  // namespace qf
