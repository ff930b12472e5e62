#pragma once
// Reading form fields from a query, a form-urlencoded body or a multipart/form-data body.

#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "base/text.h"

namespace qf {

// The value of field `name` in `form` (empty when absent). Urlencoded data: every occurrence
// is collected and joined with a space, "+" is a space and escapes are decoded, and the bytes
// are read as UTF-8. Multipart data (it holds a CR or LF): the first matching part's value as
// sent. With `prefixed`, a field named `name` + "_" + suffix also matches when `name` itself is
// absent (image buttons send "Remove_2.x=7"); its suffix goes to `suffix` (may be null).
Text GetFormField(TextView form, TextView name, bool prefixed = false, Text* suffix = nullptr);

// True when the field has a value that is not blank (a submit button was pressed).
bool HasFormField(TextView form, TextView name, bool prefixed = false, Text* suffix = nullptr);

// A submit button, or an image button, which may send only `name`.x and `name`.y, was pressed.
bool ButtonPressed(TextView form, TextView name);
// A check box counts as set when its value is its own name.
bool CheckBoxSet(TextView form, TextView name);

// The fields of one form read once, so that a look-up costs no pass over the whole form. It
// answers as the readers below do. Used by one thread at a time.
class FormIndex {
  public:
    explicit FormIndex(TextView form);
    std::string Get(std::string_view name, bool prefixed, std::string* suffix);

  private:
    struct Urlencoded {
        std::vector<std::string_view> fields;  // "name=value" in order, "&" removed
        std::unordered_map<std::string_view, std::vector<std::string_view>> values;
    };
    struct Part {
        std::vector<std::string_view> names;  // every quoted name="..." of its header, in order
        std::string_view value;
    };
    struct Multipart {
        std::vector<Part> parts;
        std::unordered_map<std::string_view, size_t> firstPart;  // by quoted name
    };
    std::string GetUrlencoded(std::string_view name, bool prefixed, std::string* suffix);
    std::string GetMultipart(std::string_view name, bool prefixed, std::string* suffix);

    const std::string bytes_;
    const size_t lineEnd_;                  // of the first line
    std::optional<Urlencoded> urlencoded_;  // each built on first need
    std::optional<Multipart> multipart_;
};

// While one lives, look-ups on its thread in exactly this form (the same characters at the same
// place) use one index. A page's form is read with many look-ups; each reading the whole form
// would cost the square of its size.
class IndexedForm {
  public:
    explicit IndexedForm(const Text& form);
    ~IndexedForm();
    IndexedForm(const IndexedForm&) = delete;
    IndexedForm& operator=(const IndexedForm&) = delete;

    static FormIndex* For(TextView form);

  private:
    const Text& form_;
    FormIndex index_;
    IndexedForm* const outer_;
};

// The byte forms of the two readers, which the ones above convert.
std::string GetUrlencodedField(std::string_view form, std::string_view name, bool prefixed,
                               std::string* suffix);
std::string GetMultipartField(std::string_view form, std::string_view name, bool prefixed,
                              std::string* suffix);

}  // namespace qf
