/*
 * Maps resource numbers to byte arrays linked into the executable and hands them out as string
 * views without copying; the views stay valid for the whole run.
 */
#include "resources/text_resources.h"

#include <cstddef>

namespace qf {
namespace embedded {
extern const unsigned char program_strings[];
extern const std::size_t program_strings_size;
extern const unsigned char general_strings[];
extern const std::size_t general_strings_size;
extern const unsigned char program_icon_svg[];
extern const std::size_t program_icon_svg_size;
}  // namespace embedded

namespace {

// The arrays come with an explicit size, so no terminating zero is assumed and zero bytes inside
// are kept.
std::string_view Bytes(const unsigned char* data, std::size_t size) {
    return {reinterpret_cast<const char*>(data), size};
}

}  // namespace

std::string_view TextResource(int id) {
    switch (id) {
        case kProgramStringsResource:
            return Bytes(embedded::program_strings, embedded::program_strings_size);
        case kGeneralStringsResource:
            return Bytes(embedded::general_strings, embedded::general_strings_size);
        default: return {};
    }
}

std::string_view ProgramIconSvg() {
    return Bytes(embedded::program_icon_svg, embedded::program_icon_svg_size);
}

}  // namespace qf
