#include "main/commands.h"
#include "main/decode.h"
#include "main/download_slot.h"

namespace zorvi::commands {

void zorvi_tirvak_install(Invocation& inv) {
  answer_not_implemented(inv, Decoder(inv).state<CatalogueSlot>().opt_text("kind"));
}

void zorvi_tirvak_installed(Invocation& inv) { answer_not_implemented(inv, Decoder(inv)); }

void zorvi_tirvak_launch(Invocation& inv) { answer_not_implemented(inv, Decoder(inv).text("path")); }

}  // namespace zorvi::commands
