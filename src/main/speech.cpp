#include "main/commands.h"
#include "main/decode.h"

namespace zorvi::commands {

void tts_stop(Invocation& inv) { answer_not_implemented(inv, Decoder(inv)); }

void tts_speak(Invocation& inv) {
  answer_not_implemented(inv, Decoder(inv).text("text").opt_text("lang").opt_rate("rate"));
}

void tts_available(Invocation& inv) { answer_not_implemented(inv, Decoder(inv)); }

}  // namespace zorvi::commands
