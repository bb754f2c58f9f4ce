#pragma once
// The C library's locale for the whole process. Numbers in files, formulas
// and on screen always use a decimal point, whatever the user's locale says:
// every category is set to an English UTF-8 locale that this system has,
// and the numeric category is the "C" locale in any case.
//
// Called once on the GUI thread during start-up, before any other thread
// runs (setlocale is not thread-safe).
#include <string>

namespace vemo::app {

// The locale names tried for every category, in order; the first one the
// system has is used.
extern const char* const kProgramLocales[];

// Sets the locale as above and returns the name taken for the categories
// ("C" when none of the names exists).
std::string SetProgramLocale();

}  // namespace vemo::app
