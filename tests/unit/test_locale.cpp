// The display name and boot language chosen from the locale variables.
#include "main/locale.h"

#include <clocale>
#include <cstdlib>
#include <map>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "turkish_ctype.h"

namespace {

const char* const kVariables[] = {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"};

// Sets exactly the given locale variables for one case (the others unset)
// and puts the process's own values back afterwards.
class LocaleEnv {
 public:
  explicit LocaleEnv(const std::map<std::string, std::string>& values) {
    for (const char* name : kVariables) {
      const char* old = std::getenv(name);
      saved_[name] = old ? std::optional<std::string>(old) : std::nullopt;
      unsetenv(name);
    }
    for (const auto& [name, value] : values) setenv(name.c_str(), value.c_str(), 1);
  }
  ~LocaleEnv() {
    for (const auto& [name, value] : saved_) {
      if (value) setenv(name.c_str(), value->c_str(), 1);
      else unsetenv(name.c_str());
    }
  }
  LocaleEnv(const LocaleEnv&) = delete;
  LocaleEnv& operator=(const LocaleEnv&) = delete;

 private:
  std::map<std::string, std::optional<std::string>> saved_;
};

const std::string kPersian(zorvi::kDisplayNamePersian);
const std::string kLatin(zorvi::kDisplayNameLatin);

std::string describe(const std::map<std::string, std::string>& env) {
  std::string text;
  for (const auto& [name, value] : env) text += name + "='" + value + "' ";
  return text.empty() ? "(none set)" : text;
}

}  // namespace

TEST(Locale, DisplayName) {
  struct Case {
    std::map<std::string, std::string> env;
    std::string expected;
  };
  const Case cases[] = {
      {{}, kLatin},
      {{{"LANG", "fa_IR.UTF-8"}}, kPersian},
      {{{"LANG", "FA"}}, kPersian},
      {{{"LANG", "en_US.UTF-8"}}, kLatin},
      // Blank values are skipped, not taken as the locale.
      {{{"LC_ALL", ""}, {"LANG", "fa_IR"}}, kPersian},
      {{{"LC_ALL", " \t\u00a0"}, {"LANG", "fa_IR"}}, kPersian},
      {{{"LC_ALL", "\u3000fa_IR\u2029"}}, kPersian},
      // LC_ALL comes before LC_MESSAGES, which comes before LANG.
      {{{"LC_ALL", "de_DE"}, {"LC_MESSAGES", "fa_IR"}}, kLatin},
      {{{"LC_MESSAGES", "fa_IR"}, {"LANG", "de_DE"}}, kPersian},
      // The C locale ignores LANGUAGE.
      {{{"LC_ALL", "C"}, {"LANGUAGE", "fa"}}, kLatin},
      {{{"LANG", "C.UTF-8"}, {"LANGUAGE", "fa"}}, kLatin},
      {{{"LANG", "POSIX"}, {"LANGUAGE", "fa"}}, kLatin},
      {{{"LANG", "c"}, {"LANGUAGE", "fa"}}, kPersian},
      // LANGUAGE alone is not a locale.
      {{{"LANGUAGE", "fa"}}, kLatin},
      // With a locale, LANGUAGE's first entry decides.
      {{{"LANG", "en_US.UTF-8"}, {"LANGUAGE", "fa:en"}}, kPersian},
      {{{"LANG", "fa_IR"}, {"LANGUAGE", "en"}}, kLatin},
      {{{"LANG", "en_US"}, {"LANGUAGE", ":fa"}}, kPersian},
      {{{"LANG", "en_US"}, {"LANGUAGE", " : fa : en"}}, kPersian},
      {{{"LANG", "fa_IR"}, {"LANGUAGE", " : :: "}}, kPersian},
      {{{"LANG", "fa_IR"}, {"LANGUAGE", "  "}}, kPersian},
      // A value that is not UTF-8 counts as unset.
      {{{"LC_ALL", "de\xff"}, {"LANG", "fa_IR"}}, kPersian},
      {{{"LANG", "en_US"}, {"LANGUAGE", "fa\xff"}}, kLatin},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(describe(c.env));
    LocaleEnv env(c.env);
    EXPECT_EQ(zorvi::display_name_for_locale(), c.expected);
  }
}

TEST(Locale, IsPersian) {
  const char* const persian[] = {"fa", "FA", "fa_IR.UTF-8", "per_IR", "pes", "prs_AF", "fa-AF", "fa@latin",
                                 "Fas", " fa\t", "fa.", "\u00a0fa\u2003"};
  const char* const other[] = {"", "  ", "fax", "f", "far", "en", "fa IR", "_fa", "ｆａ", "fa\xff"};
  for (const char* text : persian) EXPECT_TRUE(zorvi::is_persian_locale(text)) << "'" << text << "'";
  for (const char* text : other) EXPECT_FALSE(zorvi::is_persian_locale(text)) << "'" << text << "'";
}

TEST(Locale, BootLang) {
  struct Case {
    std::map<std::string, std::string> env;
    std::string expected;
  };
  const Case cases[] = {
      {{}, ""},
      {{{"LC_MESSAGES", "C.UTF-8"}, {"LANG", "de_DE.UTF-8"}}, "de"},
      {{{"LANG", "FA"}}, "fa"},
      {{{"LANG", "fil_PH"}}, ""},
      {{{"LANG", "fa_IR.UTF-8"}}, "fa"},
      {{{"LANG", "pt-BR"}}, "pt"},
      {{{"LANG", "sr@latin"}}, "sr"},
      {{{"LANG", "en.UTF-8"}}, "en"},
      // Earlier variables win; ones without a two-letter language fall through.
      {{{"LC_ALL", "it_IT"}, {"LC_MESSAGES", "de_DE"}, {"LANG", "fr_FR"}}, "it"},
      {{{"LC_ALL", ""}, {"LC_MESSAGES", "POSIX"}, {"LANG", "es_ES"}}, "es"},
      {{{"LC_ALL", "C"}, {"LANG", "fa_IR"}}, "fa"},
      {{{"LC_ALL", "fil_PH"}, {"LANG", "tl_PH"}}, "tl"},
      // Not trimmed: a blank is part of the language.
      {{{"LANG", " fa"}}, ""},
      // LANGUAGE is not consulted.
      {{{"LANGUAGE", "fa"}}, ""},
      // Not UTF-8: skipped.
      {{{"LC_ALL", "d\xff"}, {"LANG", "ru_RU"}}, "ru"},
      // Full Unicode lower-casing, then the byte count: the Kelvin sign (3 bytes)
      // becomes "k", and "Ä" stays 2 bytes as "ä".
      {{{"LANG", "\u212aA_XX"}}, "ka"},
      {{{"LANG", "\u00c4"}}, "\u00e4"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(describe(c.env));
    LocaleEnv env(c.env);
    EXPECT_EQ(zorvi::boot_lang(), c.expected);
  }
}


// Language tags are ASCII: a Turkish dotted/dotless i rule must not turn "IT"
// into a three-byte "ıt" and lose the language.
TEST(Locale, BootLangIgnoresTheProcessLocale) {
  TurkishCtype turkish;
  ASSERT_TRUE(turkish.ok()) << turkish.error();
  struct Case {
    std::map<std::string, std::string> env;
    std::string expected;
  };
  const Case cases[] = {
      {{{"LANG", "IT_IT.UTF-8"}}, "it"},
      {{{"LC_ALL", "FI"}, {"LANG", "de_DE"}}, "fi"},
      {{{"LANG", "ID"}}, "id"},
      {{{"LANG", "\u212aA_XX"}}, "ka"},
      {{{"LANG", "\u00c4"}}, "\u00e4"},
      // The capital dotted I lower-cases to "i" and a combining dot (3 bytes).
      {{{"LANG", "\u0130T"}}, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(describe(c.env));
    LocaleEnv env(c.env);
    EXPECT_EQ(zorvi::boot_lang(), c.expected);
  }
}
