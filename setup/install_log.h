#pragma once
// The installation log: every file and folder an installation created, one full path a line
// (folders end with "/"), UTF-16LE with a byte-order mark. The removal takes away exactly what
// it names.

#include <string>
#include <vector>

namespace qf {

std::string EncodeInstallLog(const std::vector<std::string>& paths);
std::vector<std::string> DecodeInstallLog(std::string_view bytes);

}  // namespace qf
