#pragma once
// Writing a whole buffer to a descriptor, past short writes and signals. Used inside platform/.

#include <string>
#include <string_view>

#include "base/result.h"

namespace qf {

// Fails with the write's error, naming `subject` (a path; may be empty).
Status WriteAll(int fd, std::string_view bytes, const std::string& subject);

}  // namespace qf
