#pragma once
// Reading form fields from a query, a form-urlencoded body or a multipart/form-data body.

#include <string>
#include <string_view>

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

// The byte forms of the two readers, which the ones above convert.
std::string GetUrlencodedField(std::string_view form, std::string_view name, bool prefixed,
                               std::string* suffix);
std::string GetMultipartField(std::string_view form, std::string_view name, bool prefixed,
                              std::string* suffix);

}  // namespace qf
