#include "web/form_fields.h"

#include "base/text_tools.h"
#include "web/codecs.h"

namespace qf {
namespace {

// The text after `key` up to the next "&".
std::string_view ValueAfter(std::string_view data, size_t keyEnd) {
    const size_t end = data.find('&', keyEnd);
    return data.substr(keyEnd, end == std::string_view::npos ? data.size() - keyEnd : end - keyEnd);
}

bool IsMultipart(std::string_view form, std::string_view name) {
    const size_t lineEnd = form.find_first_of("\r\n");
    return lineEnd != std::string_view::npos && form.size() > name.size() + lineEnd + 2;
}

}  // namespace

std::string GetUrlencodedField(std::string_view form, std::string_view name, bool prefixed,
                               std::string* suffix) {
    std::string data = "&" + std::string(form);
    const std::string key = "&" + std::string(name) + "=";
    std::string joined;
    bool found = false;
    for (size_t at = data.find(key); at != std::string::npos; at = data.find(key, at)) {
        const std::string_view value = ValueAfter(data, at + key.size());
        if (found) joined += '+';
        joined += value;
        found = true;
        data.erase(at, key.size() + value.size());
    }
    if (!found && prefixed) {
        const std::string prefixKey = "&" + std::string(name) + "_";
        if (const size_t at = data.find(prefixKey); at != std::string::npos) {
            const std::string_view rest = ValueAfter(data, at + prefixKey.size());
            if (suffix) *suffix = std::string(rest);
            const size_t equals = rest.find('=');
            if (equals != std::string_view::npos) joined = rest.substr(equals + 1);
        }
    }
    for (char& c : joined)
        if (c == '+') c = ' ';
    return PercentDecode(joined);
}

std::string GetMultipartField(std::string_view form, std::string_view name, bool prefixed,
                              std::string* suffix) {
    const size_t lineEnd = form.find_first_of("\r\n");
    if (lineEnd == std::string_view::npos) return {};
    const char lineBreak = form[lineEnd];
    const std::string boundary = std::string(form.substr(0, lineEnd)) + lineBreak;
    const size_t blankLine = lineBreak == '\r' ? 4 : 2;
    const std::string exact = "name=\"" + std::string(name) + "\"";
    const std::string prefix = "name=\"" + std::string(name) + "_";
    for (size_t at = form.find(boundary); at != std::string_view::npos;
         at = form.find(boundary, at + 1)) {
        size_t headerStart = at + boundary.size();
        if (headerStart < form.size() && (form[headerStart] == '\r' || form[headerStart] == '\n'))
            ++headerStart;
        const size_t headerEnd = std::min(form.find(lineBreak, headerStart), form.size());
        const std::string_view header = form.substr(headerStart, headerEnd - headerStart);
        const bool exactMatch = header.find(exact) != std::string_view::npos;
        const size_t prefixAt = prefixed ? header.find(prefix) : std::string_view::npos;
        if (!exactMatch && prefixAt == std::string_view::npos) continue;
        if (!exactMatch && suffix) {
            std::string_view rest = header.substr(prefixAt + prefix.size());
            rest = rest.substr(0, rest.find('"'));
            while (!rest.empty() && rest.front() == '_') rest.remove_prefix(1);
            *suffix = std::string(rest);
        }
        const size_t valueStart = std::min(headerEnd + blankLine, form.size());
        const size_t next = form.find(boundary.substr(0, boundary.size() - 1), valueStart);
        if (next == std::string_view::npos) return std::string(form.substr(valueStart));
        const size_t lineBreakLength = lineBreak == '\r' ? 2 : 1;
        const size_t valueEnd =
            std::max(valueStart, next >= lineBreakLength ? next - lineBreakLength : 0);
        return std::string(form.substr(valueStart, valueEnd - valueStart));
    }
    return {};
}

Text GetFormField(TextView form, TextView name, bool prefixed, Text* suffix) {
    const std::string bytes = TextToUtf8(form);
    const std::string key = TextToUtf8(name);
    std::string suffixBytes;
    const std::string value = IsMultipart(bytes, key)
                                  ? GetMultipartField(bytes, key, prefixed, &suffixBytes)
                                  : GetUrlencodedField(bytes, key, prefixed, &suffixBytes);
    if (suffix) *suffix = Utf8ToText(suffixBytes);
    return Utf8ToText(value);
}

bool HasFormField(TextView form, TextView name, bool prefixed, Text* suffix) {
    return !IsBlankText(GetFormField(form, name, prefixed, suffix));
}

bool ButtonPressed(TextView form, TextView name) {
    for (TextView ending : {u"", u".x", u".y"})
        if (HasFormField(form, Text(name) + Text(ending))) return true;
    return false;
}

bool CheckBoxSet(TextView form, TextView name) { return GetFormField(form, name) == name; }

}  // namespace qf
