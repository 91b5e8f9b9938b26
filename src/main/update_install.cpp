#include "main/commands.h"
#include "main/decode.h"
#include "main/download_slot.h"

namespace zorvi::commands {

void zorvi_update_install(Invocation& inv) { answer_not_implemented(inv, Decoder(inv).state<UpdateSlot>()); }

}  // namespace zorvi::commands
