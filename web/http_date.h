#pragma once
// The date of HTTP headers: "Sun, 06 Nov 1994 08:49:37 GMT", always UTC, English names.

#include <chrono>
#include <string>

namespace qf {

std::string HttpDate(std::chrono::system_clock::time_point moment);
std::string HttpDateNow();

}  // namespace qf
