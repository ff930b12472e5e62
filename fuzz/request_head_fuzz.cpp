// Any bytes from a client must split and parse without reading or writing out of bounds, and
// what the parser hands on must hold no line break that could end a header early.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "web/request_head.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace qf;
    std::string_view stream(reinterpret_cast<const char*>(data), size);
    // Split the stream the way the connection does: one head after another.
    while (!stream.empty()) {
        const size_t end = FindHeadEnd(stream.substr(0, kHeadBufferSize))
                               .value_or(std::min(stream.size(), kHeadBufferSize));
        const RequestHead head = ParseRequestHead(stream.substr(0, end));
        for (const std::string* value :
             {&head.host, &head.userAgent, &head.contentType, &head.authorization, &head.rawTarget})
            if (value->find_first_of(std::string_view("\r\n\0", 3)) != std::string::npos)
                std::abort();
        HandlerHostText(head.host);
        HostWithoutPort(head.host);
        MultipartBoundary(head.contentType);
        IsMultipartContentType(head.contentType);
        stream.remove_prefix(end);
    }
    return 0;
}
