#pragma once
// The desktop speech tool: how it is found and the arguments it is given.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zorvi {

inline constexpr const char* kSpeechBackend = "spd-say";
inline constexpr const char* kNoTtsBackendError = "no tts backend";
// Longer texts are cut to this many characters before they are spoken.
inline constexpr std::size_t kMaxSpokenChars = 400;

// "spd-say" when the search path has it (asked of `which`), otherwise none.
std::optional<std::string> find_speech_backend();

// The tool's rate (-100 to 100) for a page rate where 1.0 is normal speed.
int speech_rate(float page_rate);

// The language part of a language tag: what precedes its first "-" or "_".
std::string speech_language(std::string_view lang);

// The text as it is spoken: its first kMaxSpokenChars characters.
std::string_view spoken_text(std::string_view text);

// True when the text has nothing but Unicode white space.
bool is_blank_text(std::string_view text);

// Cancels current and queued speech.
std::vector<std::string> speech_cancel_args();

// Speaks `text`: "-r" rate, optionally "-l" language, then "--" so that a
// text beginning with "-" is never read as an option, then the text.
std::vector<std::string> speech_speak_args(float page_rate, const std::optional<std::string>& lang,
                                           std::string_view text);

}  // namespace zorvi
