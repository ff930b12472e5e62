#pragma once
// The toolkit's own translations (the standard buttons of message boxes, file dialogs and
// text field menus) in the program's language. GUI thread only.

#include "base/text.h"

namespace qf {

// Replaces the toolkit translations installed before with those of `languageCode` ("de",
// "ja"); an empty code, or one the toolkit has no translations for, leaves its English texts.
// False when nothing was found for a code given.
bool UseToolkitTranslations(TextView languageCode);

}  // namespace qf
