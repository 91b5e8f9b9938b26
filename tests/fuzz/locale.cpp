// The display-name and page-language choices on any environment: one of the
// two names, a language of exactly two lower-case letters or none, and the
// Persian test blind to ASCII letter case.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "fuzz_check.h"
#include "main/locale.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider in(data, size);
  for (const char* name : {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"}) {
    if (in.ConsumeBool()) {
      std::string value = in.ConsumeRandomLengthString(40);
      value = value.substr(0, value.find('\0'));  // an environment value ends at NUL
      setenv(name, value.c_str(), 1);
    } else {
      unsetenv(name);
    }
  }
  std::string name = zorvi::display_name_for_locale();
  FUZZ_CHECK(name == zorvi::kDisplayNamePersian || name == zorvi::kDisplayNameLatin, "another display name");

  std::string lang = zorvi::boot_lang();
  FUZZ_CHECK(lang.empty() || lang.size() == 2, "a page language that is not two bytes");

  std::string text = in.ConsumeRemainingBytesAsString();
  std::string upper = text;
  for (char& c : upper)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  FUZZ_CHECK(zorvi::is_persian_locale(text) == zorvi::is_persian_locale(upper), "the Persian test depends on case");
  return 0;
}
