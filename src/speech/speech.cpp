#include "speech/speech.h"

#include "common/decode.h"
#include "shell/process.h"
#include "speech/speech_tool.h"

namespace zorvi {

std::optional<std::string> find_speech_backend() {
  shell::Command which;
  which.program = "which";
  which.args = {kSpeechBackend};
  which.stdin_mode = shell::Stdio::inherit;
  which.stdout_mode = shell::Stdio::null;
  which.stderr_mode = shell::Stdio::null;
  auto ended = shell::run(which);
  if (ended && ended->success()) return std::string(kSpeechBackend);
  return std::nullopt;
}

namespace {

shell::Command speech_command(std::vector<std::string> args) {
  shell::Command cmd;
  cmd.program = kSpeechBackend;
  cmd.args = std::move(args);
  cmd.stdin_mode = shell::Stdio::inherit;
  return cmd;
}

// Waits for the cancel run so that new speech replaces what is being said;
// its outcome does not matter.
void cancel_speech() { (void)shell::run(speech_command(speech_cancel_args())); }

// Probed once per process; written only on the main thread, where the
// speech commands run.
struct Availability {
  bool probed = false;
  bool available = false;
};
Availability availability;

}  // namespace

namespace {

using shell::Invocation;

void tts_stop(Invocation& inv) {
  if (find_speech_backend()) cancel_speech();
  inv.resolver.resolve(nullptr);
}

void tts_speak(Invocation& inv) {
  auto text = shell::arg_text(inv, "text");
  if (!text) return inv.resolver.reject(text.error());
  auto lang = shell::arg_opt_text(inv, "lang");
  if (!lang) return inv.resolver.reject(lang.error());
  auto rate = shell::arg_opt_rate(inv, "rate");
  if (!rate) return inv.resolver.reject(rate.error());

  if (!find_speech_backend()) return inv.resolver.reject(kNoTtsBackendError);
  const std::string_view spoken = spoken_text(*text);
  // Nothing to say: speech already in progress goes on.
  if (is_blank_text(spoken)) return inv.resolver.resolve(nullptr);

  cancel_speech();
  shell::Command speak = speech_command(speech_speak_args(rate->value_or(1.0f), *lang, spoken));
  speak.stdout_mode = shell::Stdio::null;
  speak.stderr_mode = shell::Stdio::null;
  // Not waited for; spawn_detached reaps the child when it ends.
  auto started = shell::spawn_detached(speak);
  if (!started) return inv.resolver.reject(started.error());
  inv.resolver.resolve(nullptr);
}

void tts_available(Invocation& inv) {
  if (!availability.probed) {
    availability.available = find_speech_backend().has_value();
    availability.probed = true;
  }
  inv.resolver.resolve(availability.available);
}

constexpr CommandEntry kCommands[] = {
    {"tts_stop", tts_stop, Runs::inline_call},
    {"tts_speak", tts_speak, Runs::inline_call},
    {"tts_available", tts_available, Runs::inline_call},
};

}  // namespace

CommandTable speech_commands() { return kCommands; }
}  // namespace zorvi
