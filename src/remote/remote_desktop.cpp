#include "main/commands.h"
#include "main/decode.h"

namespace zorvi::commands {

void zorvi_rd_start(Invocation& inv) { answer_not_implemented(inv, Decoder(inv)); }

void zorvi_rd_info(Invocation& inv) { answer_not_implemented(inv, Decoder(inv)); }

void zorvi_rd_new_password(Invocation& inv) { answer_not_implemented(inv, Decoder(inv)); }

void zorvi_rd_set_password(Invocation& inv) { answer_not_implemented(inv, Decoder(inv).text("password")); }

}  // namespace zorvi::commands
