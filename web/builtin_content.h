#pragma once
// The images, the style sheet and the page scripts built into the program, served from memory.

#include <optional>
#include <string>
#include <string_view>

namespace qf {

struct BuiltinImage {
    std::string_view bytes;
    std::string_view type;  // after "image/": "png", "gif", "ico"
};

// The image a request path names ("/Plus.gif", "//Plus.gif"); nothing for any other path,
// one below a directory, or one of 30 characters or more.
std::optional<BuiltinImage> FindBuiltinImage(std::string_view path);

std::string_view StyleSheet();

// A page's script after the scroll holder's (SSP, on the hidden fields named `holderName`).
std::string PageScriptWithScrollHolder(std::string_view holderName, std::string_view pageScript);
// The main page's script: delete question and status polling.
std::string_view MainPageScript();
// The options page's script: resolved addresses, greying and "Other" fields.
std::string_view PFOOptionsScript();
// The filter page's script: list selections into the fields, questions.
std::string_view FilterPageScript();

}  // namespace qf
