#pragma once
#include "base/text.h"

namespace qf {

inline constexpr TextView kProductName = u"Quillmark Ferrox";
inline constexpr TextView kProductVersion = u"2.0";  // as the settings file records it
inline constexpr TextView kProductFullVersion = u"2.0.2";
// The maker's web site, which the About window links to.
inline constexpr TextView kMakerHomePage = u"https://quillmark.example/ferrox/";
// The help box's online help centre and forum.
inline constexpr TextView kMakerSupportPage = u"https://quillmark.example/ferrox/support/";
inline constexpr TextView kMakerForumPage = u"https://quillmark.example/ferrox/forum/";

// "Quillmark Ferrox v2.0", as texts and file headers name the program.
inline Text ProductNameAndVersion() { return Text(kProductName) + u" v" + Text(kProductVersion); }

}  // namespace qf
