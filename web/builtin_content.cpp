/*
 * Serves the files embedded at build time straight from the program's memory. The generated byte
 * arrays and their sizes are wrapped as string views without copying, and a small name table maps
 * request paths to the images. The style sheet and page scripts come from fixed accessors. The
 * scroll holder's script is the only one built into a new string, with a variable assignment put
 * in front of it.
 */
#include "web/builtin_content.h"

#include <cstddef>
#include <string>

// Generated at build time from the files in resources/web.
namespace qf::embedded {
// Declares each embedded array with its companion `_size` object, both defined in the generated
// source; a length is only ever taken from that companion.
#define FERROX_EMBEDDED(name)          \
    extern const unsigned char name[]; \
    extern const std::size_t name##_size;
FERROX_EMBEDDED(favicon_ico)
FERROX_EMBEDDED(Ethernet_Plug_png)
FERROX_EMBEDDED(Ethernet_Plug_gif)
FERROX_EMBEDDED(Plus_gif)
FERROX_EMBEDDED(Minus_gif)
FERROX_EMBEDDED(X_gif)
FERROX_EMBEDDED(Style_css)
FERROX_EMBEDDED(ScrollHolder_js)
FERROX_EMBEDDED(MainPage_js)
FERROX_EMBEDDED(PFOOptions_js)
FERROX_EMBEDDED(FilterPage_js)
#undef FERROX_EMBEDDED
}  // namespace qf::embedded

namespace qf {
namespace {

// Checked before leading slashes are stripped, so a name reached through many slashes must still
// fit in 29 characters.
constexpr size_t kLongestImagePath = 29;

std::string_view View(const unsigned char* bytes, size_t size) {
    return {reinterpret_cast<const char*>(bytes), size};
}

struct NamedImage {
    std::string_view name;
    const unsigned char* bytes;
    const std::size_t* size;
    std::string_view type;
};

const NamedImage kImages[] = {
    {"favicon.ico", embedded::favicon_ico, &embedded::favicon_ico_size, "ico"},
    {"Ethernet_Plug.png", embedded::Ethernet_Plug_png, &embedded::Ethernet_Plug_png_size, "png"},
    {"Ethernet_Plug.gif", embedded::Ethernet_Plug_gif, &embedded::Ethernet_Plug_gif_size, "gif"},
    {"Plus.gif", embedded::Plus_gif, &embedded::Plus_gif_size, "gif"},
    {"Minus.gif", embedded::Minus_gif, &embedded::Minus_gif_size, "gif"},
    {"X.gif", embedded::X_gif, &embedded::X_gif_size, "gif"},
};

}  // namespace

std::optional<BuiltinImage> FindBuiltinImage(std::string_view path) {
    if (path.size() > kLongestImagePath) return std::nullopt;
    // For a path of only slashes find_first_not_of gives npos, and the min strips everything,
    // leaving a name no entry matches; "//Plus.gif" loses two characters and becomes "Plus.gif".
    path.remove_prefix(std::min(path.size(), path.find_first_not_of("/\\")));
    for (const NamedImage& image : kImages)
        if (path == image.name) return BuiltinImage{View(image.bytes, *image.size), image.type};
    return std::nullopt;
}

std::string_view StyleSheet() { return View(embedded::Style_css, embedded::Style_css_size); }

std::string PageScriptWithScrollHolder(std::string_view holderName, std::string_view pageScript) {
    return "var ScrollHolderName = \"" + std::string(holderName) + "\";\r\n" +
           std::string(View(embedded::ScrollHolder_js, embedded::ScrollHolder_js_size)) +
           std::string(pageScript);
}

std::string_view MainPageScript() {
    return View(embedded::MainPage_js, embedded::MainPage_js_size);
}

std::string_view PFOOptionsScript() {
    return View(embedded::PFOOptions_js, embedded::PFOOptions_js_size);
}

std::string_view FilterPageScript() {
    return View(embedded::FilterPage_js, embedded::FilterPage_js_size);
}

}  // namespace qf
