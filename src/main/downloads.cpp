#include "main/commands.h"
#include "main/decode.h"
#include "main/download_slot.h"

namespace zorvi::commands {

void zorvi_update_begin(Invocation& inv) {
  answer_not_implemented(inv, Decoder(inv).state<UpdateSlot>().text("filename").opt_count("total"));
}

void zorvi_update_chunk(Invocation& inv) {
  answer_not_implemented(inv, Decoder(inv).state<UpdateSlot>().text("data"));
}

void zorvi_tirvak_begin(Invocation& inv) {
  answer_not_implemented(inv, Decoder(inv).state<CatalogueSlot>().text("filename").opt_count("total"));
}

void zorvi_tirvak_chunk(Invocation& inv) {
  answer_not_implemented(inv, Decoder(inv).state<CatalogueSlot>().text("data"));
}

void zorvi_tirvak_cancel(Invocation& inv) { answer_not_implemented(inv, Decoder(inv).state<CatalogueSlot>()); }

}  // namespace zorvi::commands
