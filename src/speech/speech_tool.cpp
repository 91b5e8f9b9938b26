#include "speech/speech_tool.h"

#include <algorithm>
#include <cmath>

#include "shell/text.h"

namespace zorvi {

int speech_rate(float page_rate) {
  if (std::isnan(page_rate)) return 0;
  // All in 32-bit floats, so that a page rate maps the same way everywhere.
  // After the clamp the result lies within -90..100, so the conversion
  // cannot overflow and the tool's own -100..100 limit always holds.
  const float clamped = std::clamp(page_rate, 0.1f, 2.0f);
  return static_cast<int>(std::round((clamped - 1.0f) * 100.0f));
}

std::string speech_language(std::string_view lang) { return std::string(lang.substr(0, lang.find_first_of("-_"))); }

std::string_view spoken_text(std::string_view text) { return shell::first_chars(text, kMaxSpokenChars); }

bool is_blank_text(std::string_view text) { return shell::trim_unicode(text).empty(); }

std::vector<std::string> speech_cancel_args() { return {"-C"}; }

std::vector<std::string> speech_speak_args(float page_rate, const std::optional<std::string>& lang,
                                           std::string_view text) {
  std::vector<std::string> args = {"-r", std::to_string(speech_rate(page_rate))};
  if (lang) {
    args.push_back("-l");
    args.push_back(speech_language(*lang));
  }
  args.push_back("--");
  args.emplace_back(text);
  return args;
}

}  // namespace zorvi
