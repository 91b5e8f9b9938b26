#include "main/commands.h"
#include "main/decode.h"

namespace zorvi::commands {

void zorvi_signin_state(Invocation& inv) { answer_not_implemented(inv, Decoder(inv).window()); }

void zorvi_signin_mint(Invocation& inv) { answer_not_implemented(inv, Decoder(inv).window().text("access")); }

void zorvi_signin_share(Invocation& inv) { answer_not_implemented(inv, Decoder(inv).window().text("ticket")); }

void zorvi_signin_forget(Invocation& inv) { answer_not_implemented(inv, Decoder(inv)); }

void zorvi_signin_forget_here(Invocation& inv) { answer_not_implemented(inv, Decoder(inv).window()); }

}  // namespace zorvi::commands
