#pragma once
// The images, the style sheet and the page scripts built into the program, served from memory.

#include <optional>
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

// The main page's script: scroll holder, delete question and status polling.
std::string_view MainPageScript();

}  // namespace qf
