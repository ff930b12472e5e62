/*
 * Reads single fields from a submitted form body, urlencoded or multipart, and returns them as
 * Text. GetFormField first looks on this thread for an IndexedForm whose text is the very buffer
 * passed in. That form's FormIndex parses the body once, on its first lookup, and answers later
 * lookups from maps; without one, each call scans the body again with GetUrlencodedField or
 * GetMultipartField. IndexedForm objects form a per-thread chain with the innermost first, so they
 * must end in reverse order of construction, as scoped objects do. A prefixed lookup also matches
 * a field named name, "_" and a suffix, and can hand back that suffix.
 */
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

size_t FirstLineEnd(std::string_view form) { return form.find_first_of("\r\n"); }

// Multipart data holds a line break, and is longer than its first line and the name.
bool IsMultipart(std::string_view form, size_t lineEnd, std::string_view name) {
    // "a=1&b=2" holds no line break, so it is read as urlencoded.
    return lineEnd != std::string_view::npos && form.size() > name.size() + lineEnd + 2;
}

// '+' becomes a space before percent-decoding, so "a+b%2B" gives "a b+". Repeated fields, joined
// with '+', therefore come out separated by spaces.
std::string FormValue(std::string joined) {
    for (char& c : joined)
        if (c == '+') c = ' ';
    return PercentDecode(joined);
}

constexpr std::string_view kNameAttribute = "name=\"";

thread_local IndexedForm* tInnermostForm = nullptr;

}  // namespace

FormIndex::FormIndex(TextView form) : bytes_(TextToUtf8(form)), lineEnd_(FirstLineEnd(bytes_)) {}

std::string FormIndex::Get(std::string_view name, bool prefixed, std::string* suffix) {
    return IsMultipart(bytes_, lineEnd_, name) ? GetMultipart(name, prefixed, suffix)
                                               : GetUrlencoded(name, prefixed, suffix);
}

// The first lookup splits the body at each '&' into an ordered field list and a map from each name
// to all its values; an empty body gives one empty field. An exact name wins, and only when it is
// absent does a prefixed lookup take the first field starting with name and "_". The suffix is
// everything after that prefix, so "Del_3=Go" gives suffix "3=Go" and value "Go".
std::string FormIndex::GetUrlencoded(std::string_view name, bool prefixed, std::string* suffix) {
    // Such a name would match across the fields' separators.
    if (name.find_first_of("&=") != std::string_view::npos)
        return GetUrlencodedField(bytes_, name, prefixed, suffix);
    if (!urlencoded_) {
        urlencoded_.emplace();
        std::string_view rest = bytes_;
        for (;;) {
            const std::string_view field = rest.substr(0, rest.find('&'));
            urlencoded_->fields.push_back(field);
            if (const size_t equals = field.find('='); equals != std::string_view::npos)
                urlencoded_->values[field.substr(0, equals)].push_back(field.substr(equals + 1));
            if (field.size() == rest.size()) break;
            rest.remove_prefix(field.size() + 1);
        }
    }
    std::string joined;
    if (const auto found = urlencoded_->values.find(name); found != urlencoded_->values.end()) {
        const std::vector<std::string_view>& values = found->second;
        for (size_t i = 0; i < values.size(); ++i) {
            if (i > 0) joined += '+';
            joined += values[i];
        }
    } else if (prefixed) {
        const std::string prefix = std::string(name) + "_";
        for (std::string_view field : urlencoded_->fields) {
            if (!field.starts_with(prefix)) continue;
            const std::string_view rest = field.substr(prefix.size());
            if (suffix) *suffix = std::string(rest);
            const size_t equals = rest.find('=');
            if (equals != std::string_view::npos) joined = rest.substr(equals + 1);
            break;
        }
    }
    return FormValue(std::move(joined));
}

// Parsing happens once. The boundary is the first line plus its break character, each part's
// header is its first line only, and every name="..." in that line is recorded. A value starts
// after that line and one blank line, and ends before the break that precedes the next boundary.
// With CRLF, "--B\r\n...name=\"a\"\r\n\r\nhi\r\n--B--" gives a = "hi"; the closing "--B--" never
// matches the boundary, because '-' follows "--B" where '\r' would.
std::string FormIndex::GetMultipart(std::string_view name, bool prefixed, std::string* suffix) {
    if (name.find('"') != std::string_view::npos)
        return GetMultipartField(bytes_, name, prefixed, suffix);
    if (!multipart_) {
        multipart_.emplace();
        const std::string_view form = bytes_;
        const size_t lineEnd = lineEnd_;
        const char lineBreak = form[lineEnd];
        const std::string boundary = std::string(form.substr(0, lineEnd)) + lineBreak;
        const size_t blankLine = lineBreak == '\r' ? 4 : 2;
        const size_t lineBreakLength = lineBreak == '\r' ? 2 : 1;
        for (size_t at = form.find(boundary); at != std::string_view::npos;
             at = form.find(boundary, at + 1)) {
            size_t headerStart = at + boundary.size();
            if (headerStart < form.size() &&
                (form[headerStart] == '\r' || form[headerStart] == '\n'))
                ++headerStart;
            const size_t headerEnd = std::min(form.find(lineBreak, headerStart), form.size());
            const std::string_view header = form.substr(headerStart, headerEnd - headerStart);
            Part part;
            for (size_t name = header.find(kNameAttribute); name != std::string_view::npos;
                 name = header.find(kNameAttribute, name + 1)) {
                const std::string_view quoted = header.substr(name + kNameAttribute.size());
                const size_t close = quoted.find('"');
                part.names.push_back(quoted.substr(0, close));
                if (close != std::string_view::npos)
                    multipart_->firstPart.emplace(quoted.substr(0, close),
                                                  multipart_->parts.size());
            }
            const size_t valueStart = std::min(headerEnd + blankLine, form.size());
            const size_t next = form.find(boundary.substr(0, boundary.size() - 1), valueStart);
            const size_t valueEnd =
                next == std::string_view::npos
                    ? form.size()
                    : std::max(valueStart, next >= lineBreakLength ? next - lineBreakLength : 0);
            part.value = form.substr(valueStart, valueEnd - valueStart);
            multipart_->parts.push_back(std::move(part));
        }
    }
    const auto exact = multipart_->firstPart.find(name);
    const size_t exactPart =
        exact == multipart_->firstPart.end() ? multipart_->parts.size() : exact->second;
    if (prefixed) {
        // A part before the exact one whose name only begins with `name` + "_" comes first.
        const std::string prefix = std::string(name) + "_";
        for (size_t i = 0; i < exactPart; ++i) {
            for (std::string_view partName : multipart_->parts[i].names) {
                if (!partName.starts_with(prefix)) continue;
                // Leading underscores of the rest are dropped, so part "Del__3" under name "Del"
                // gives suffix "3". Here the suffix holds only the rest of the name.
                std::string_view rest = partName.substr(prefix.size());
                while (!rest.empty() && rest.front() == '_') rest.remove_prefix(1);
                if (suffix) *suffix = std::string(rest);
                return std::string(multipart_->parts[i].value);
            }
        }
    }
    // With no part of that name, and no prefixed part before it, the value is empty.
    if (exactPart == multipart_->parts.size()) return {};
    return std::string(multipart_->parts[exactPart].value);
}

// The constructor makes this the thread's innermost form, and the destructor restores the one
// before it.
IndexedForm::IndexedForm(const Text& form) : form_(form), index_(form), outer_(tInnermostForm) {
    tInnermostForm = this;
}

IndexedForm::~IndexedForm() { tInnermostForm = outer_; }

// Forms match by the address and length of their text, not by equal content, so only lookups on
// that same buffer use the index.
FormIndex* IndexedForm::For(TextView form) {
    for (IndexedForm* indexed = tInnermostForm; indexed; indexed = indexed->outer_)
        if (indexed->form_.data() == form.data() && indexed->form_.size() == form.size())
            return &indexed->index_;
    return nullptr;
}

std::string GetUrlencodedField(std::string_view form, std::string_view name, bool prefixed,
                               std::string* suffix) {
    std::string data = "&" + std::string(form);
    const std::string key = "&" + std::string(name) + "=";
    std::string joined;
    bool found = false;
    // A leading '&' lets the first field match "&name=" too. Each match is erased with its value,
    // which leaves the following '&' in place for the next search from the same position. So
    // "a=1&b=2&a=3" with name "a" joins "1+3", returned as "1 3".
    for (size_t at = data.find(key); at != std::string::npos; at = data.find(key, at)) {
        const std::string_view value = ValueAfter(data, at + key.size());
        if (found) joined += '+';
        joined += value;
        found = true;
        data.erase(at, key.size() + value.size());
    }
    // The prefixed search runs only when no exact field was found. Its suffix runs up to the next
    // '&', so it includes "=" and the value.
    if (!found && prefixed) {
        const std::string prefixKey = "&" + std::string(name) + "_";
        if (const size_t at = data.find(prefixKey); at != std::string::npos) {
            const std::string_view rest = ValueAfter(data, at + prefixKey.size());
            if (suffix) *suffix = std::string(rest);
            const size_t equals = rest.find('=');
            if (equals != std::string_view::npos) joined = rest.substr(equals + 1);
        }
    }
    return FormValue(std::move(joined));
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
    // The first part in order whose header line holds the exact name, or the prefix when prefixed,
    // is taken. If no boundary follows that part, its value runs to the end of the body.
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
    const std::string key = TextToUtf8(name);
    std::string suffixBytes;
    std::string value;
    if (FormIndex* index = IndexedForm::For(form)) {
        value = index->Get(key, prefixed, &suffixBytes);
    } else {
        const std::string bytes = TextToUtf8(form);
        value = IsMultipart(bytes, FirstLineEnd(bytes), key)
                    ? GetMultipartField(bytes, key, prefixed, &suffixBytes)
                    : GetUrlencodedField(bytes, key, prefixed, &suffixBytes);
    }
    if (suffix) *suffix = Utf8ToText(suffixBytes);
    return Utf8ToText(value);
}

// A field that is present but blank counts as absent.
bool HasFormField(TextView form, TextView name, bool prefixed, Text* suffix) {
    return !IsBlankText(GetFormField(form, name, prefixed, suffix));
}

bool ButtonPressed(TextView form, TextView name) {
    // An image button sends its click position as name.x and name.y instead of name, so all three
    // names are tried.
    for (TextView ending : {u"", u".x", u".y"})
        if (HasFormField(form, Text(name) + Text(ending))) return true;
    return false;
}

// A box counts as set only when the value sent for it equals its own name; any other value, or
// none, means off.
bool CheckBoxSet(TextView form, TextView name) { return GetFormField(form, name) == name; }

}  // namespace qf
