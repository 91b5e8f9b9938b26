#include "main/commands.h"
#include "main/decode.h"

namespace zorvi::commands {

void zorvi_window_ctl(Invocation& inv) {
  answer_not_implemented(inv, Decoder(inv).window().text("op").opt_number("width").opt_number("height"));
}

void zorvi_open_window(Invocation& inv) {
  answer_not_implemented(
      inv, Decoder(inv).text("url").opt_number("width").opt_number("height").opt_text("label").opt_text("title"));
}

void zorvi_open_app_window(Invocation& inv) { answer_not_implemented(inv, Decoder(inv).text("url")); }

void zorvi_gate_open(Invocation& inv) { answer_not_implemented(inv, Decoder(inv).window()); }

void zorvi_gate_show(Invocation& inv) { answer_not_implemented(inv, Decoder(inv).window()); }

void zorvi_app_ready(Invocation& inv) { answer_not_implemented(inv, Decoder(inv).window()); }

}  // namespace zorvi::commands
