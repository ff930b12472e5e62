/*
 * Converts a list of UTF-8 paths to and from text-file bytes, one path per CRLF-ended line;
 * decoding splits on LF, trims CR and drops empty lines, so LF-only files read too.
 */
#include "setup/install_log.h"

#include "base/text.h"
#include "base/text_tools.h"
#include "config/text_files.h"

namespace qf {

std::string EncodeInstallLog(const std::vector<std::string>& paths) {
    Text lines;
    for (const std::string& path : paths) lines += Utf8ToText(path) + u"\r\n";
    return EncodeTextFileBytes(lines);
}

std::vector<std::string> DecodeInstallLog(std::string_view bytes) {
    Text remainder = DecodeTextFileBytes(bytes);
    std::vector<std::string> paths;
    while (!remainder.empty()) {
        const Text line(TrimCharacters(TakeToken(remainder, u"\n"), u"\r"));
        if (!line.empty()) paths.push_back(TextToUtf8(line));
    }
    return paths;
}

}  // namespace qf
