/*
 * Tries the locale names until setlocale accepts one, with "C" as the fallback.
 */
#include "app/app_locale.h"

#include <clocale>

namespace vemo::app {

const char* const kProgramLocales[] = {"en_US.UTF-8", "C.UTF-8", "en_GB.UTF-8", nullptr};

std::string SetProgramLocale() {
  std::string taken = "C";
  for (const char* const* name = kProgramLocales; *name != nullptr; ++name) {
    if (std::setlocale(LC_ALL, *name) != nullptr) {
      taken = *name;
      break;
    }
  }
  if (taken == "C") std::setlocale(LC_ALL, "C");
  // Must follow the LC_ALL calls, which would otherwise overwrite the numeric category.
  std::setlocale(LC_NUMERIC, "C");
  return taken;
}

}  // namespace vemo::app
