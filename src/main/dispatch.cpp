#include "main/dispatch.h"

#include <cstring>

#include "main/download_slot.h"
#include "shell/application.h"
#include "shell/args.h"

namespace zorvi {

using shell::Invocation;

namespace {

// Fixed-width comparison: names up to 15 bytes in 8-byte words, longer ones
// in 16-byte blocks, the last block overlapping the previous where needed.
template <size_t W>
bool equal_blocks(const char* a, const char* b, size_t n) {
  size_t i = 0;
  for (; i + W <= n; i += W)
    if (std::memcmp(a + i, b + i, W) != 0) return false;
  if (i < n) return std::memcmp(a + n - W, b + n - W, W) == 0;
  return true;
}

bool same(std::string_view name, std::string_view candidate) {
  const size_t n = candidate.size();
  return n < 16 ? equal_blocks<8>(name.data(), candidate.data(), n) : equal_blocks<16>(name.data(), candidate.data(), n);
}

struct Candidate {
  std::string_view name;
  CommandId id;
};

template <size_t N>
std::optional<CommandId> first_of(std::string_view name, const Candidate (&list)[N]) {
  for (const auto& c : list)
    if (same(name, c.name)) return c.id;
  return std::nullopt;
}

#define C(n) Candidate{#n, CommandId::n}

}  // namespace

std::optional<CommandId> match_command(std::string_view name) {
  switch (name.size()) {
    case 8: { static constexpr Candidate l[] = {C(tts_stop)}; return first_of(name, l); }
    case 9: { static constexpr Candidate l[] = {C(tts_speak)}; return first_of(name, l); }
    case 13: { static constexpr Candidate l[] = {C(tts_available), C(zorvi_rd_info)}; return first_of(name, l); }
    case 14: { static constexpr Candidate l[] = {C(zorvi_rd_start)}; return first_of(name, l); }
    case 15: { static constexpr Candidate l[] = {C(zorvi_gate_open), C(zorvi_gate_show), C(zorvi_app_ready)}; return first_of(name, l); }
    case 16: { static constexpr Candidate l[] = {C(zorvi_window_ctl)}; return first_of(name, l); }
    case 17: { static constexpr Candidate l[] = {C(zorvi_open_window), C(zorvi_signin_mint)}; return first_of(name, l); }
    case 18: {
      static constexpr Candidate l[] = {C(zorvi_update_begin), C(zorvi_update_chunk), C(zorvi_tirvak_begin),
                                        C(zorvi_tirvak_chunk), C(zorvi_signin_share), C(zorvi_signin_state)};
      return first_of(name, l);
    }
    case 19: { static constexpr Candidate l[] = {C(zorvi_tirvak_cancel), C(zorvi_tirvak_launch), C(zorvi_signin_forget)}; return first_of(name, l); }
    case 20: { static constexpr Candidate l[] = {C(zorvi_update_install), C(zorvi_tirvak_install)}; return first_of(name, l); }
    case 21: {
      static constexpr Candidate l[] = {C(zorvi_open_app_window), C(zorvi_rd_new_password), C(zorvi_rd_set_password)};
      return first_of(name, l);
    }
    case 22: { static constexpr Candidate l[] = {C(zorvi_tirvak_installed)}; return first_of(name, l); }
    case 24: { static constexpr Candidate l[] = {C(zorvi_signin_forget_here)}; return first_of(name, l); }
    default: return std::nullopt;
  }
}

#undef C

namespace {

constexpr const char* kNotImplemented = "not implemented yet";

// Arguments supplied by the shell rather than the page.
std::expected<void, std::string> need_window(const Invocation& inv) {
  if (!inv.window) return std::unexpected("invalid args `window` for command `" + inv.command + "`: no webview window");
  return {};
}

template <class Slot>
std::expected<std::shared_ptr<Slot>, std::string> need_slot(const Invocation& inv) {
  auto slot = inv.app ? inv.app->state<Slot>() : nullptr;
  if (!slot)
    return std::unexpected("state not managed for field `slot` on command `" + inv.command +
                           "`. You must call `.manage()` before using this command");
  return slot;
}

// Decodes arguments in order; the first failure is the answer.
class Decoder {
 public:
  explicit Decoder(const Invocation& inv) : inv_(inv) {}
  Decoder& window() { return check(need_window(inv_)); }
  Decoder& app() { return *this; }  // always supplied with the invocation
  template <class Slot>
  Decoder& slot() { return check(need_slot<Slot>(inv_)); }
  Decoder& text(const char* key) { return check(shell::arg_text(inv_, key)); }
  Decoder& opt_text(const char* key) { return check(shell::arg_opt_text(inv_, key)); }
  Decoder& opt_number(const char* key) { return check(shell::arg_opt_number(inv_, key)); }
  Decoder& opt_rate(const char* key) { return check(shell::arg_opt_rate(inv_, key)); }
  Decoder& opt_count(const char* key) { return check(shell::arg_opt_count(inv_, key)); }
  const std::optional<std::string>& error() const { return error_; }

 private:
  template <class T>
  Decoder& check(const std::expected<T, std::string>& r) {
    if (!error_ && !r) error_ = r.error();
    return *this;
  }
  const Invocation& inv_;
  std::optional<std::string> error_;
};

// Checks the arguments a command declares, then answers that the command is
// not available in this build yet.
void decode_then_pending(Invocation& inv, void (*declare)(Decoder&)) {
  Decoder d(inv);
  declare(d);
  inv.resolver.reject(d.error() ? *d.error() : kNotImplemented);
}

void run_inline(Invocation&& inv, void (*declare)(Decoder&)) { decode_then_pending(inv, declare); }

void run_task(Invocation&& inv, void (*declare)(Decoder&)) {
  auto owned = std::make_shared<Invocation>(std::move(inv));
  shell::TaskRuntime::global().spawn([owned, declare] { decode_then_pending(*owned, declare); });
}

}  // namespace

bool invoke_dispatch(Invocation&& inv) {
  auto id = match_command(inv.command);
  if (!id) return false;
  switch (*id) {
    case CommandId::tts_stop: run_inline(std::move(inv), [](Decoder&) {}); break;
    case CommandId::tts_speak: run_inline(std::move(inv), [](Decoder& d) { d.text("text").opt_text("lang").opt_rate("rate"); }); break;
    case CommandId::tts_available: run_inline(std::move(inv), [](Decoder&) {}); break;
    case CommandId::zorvi_window_ctl:
      run_task(std::move(inv), [](Decoder& d) { d.window().text("op").opt_number("width").opt_number("height"); });
      break;
    case CommandId::zorvi_open_window:
      run_task(std::move(inv), [](Decoder& d) {
        d.app().text("url").opt_number("width").opt_number("height").opt_text("label").opt_text("title");
      });
      break;
    case CommandId::zorvi_open_app_window: run_inline(std::move(inv), [](Decoder& d) { d.text("url"); }); break;
    case CommandId::zorvi_gate_open:
    case CommandId::zorvi_gate_show:
    case CommandId::zorvi_app_ready: run_inline(std::move(inv), [](Decoder& d) { d.window(); }); break;
    case CommandId::zorvi_update_begin:
      run_inline(std::move(inv), [](Decoder& d) { d.slot<UpdateSlot>().text("filename").opt_count("total"); });
      break;
    case CommandId::zorvi_update_chunk:
      run_inline(std::move(inv), [](Decoder& d) { d.app().slot<UpdateSlot>().text("data"); });
      break;
    case CommandId::zorvi_update_install:
      run_inline(std::move(inv), [](Decoder& d) { d.app().slot<UpdateSlot>(); });
      break;
    case CommandId::zorvi_tirvak_begin:
      run_inline(std::move(inv), [](Decoder& d) { d.slot<CatalogueSlot>().text("filename").opt_count("total"); });
      break;
    case CommandId::zorvi_tirvak_chunk:
      run_inline(std::move(inv), [](Decoder& d) { d.slot<CatalogueSlot>().text("data"); });
      break;
    case CommandId::zorvi_tirvak_cancel: run_inline(std::move(inv), [](Decoder& d) { d.slot<CatalogueSlot>(); }); break;
    case CommandId::zorvi_tirvak_install:
      run_task(std::move(inv), [](Decoder& d) { d.slot<CatalogueSlot>().opt_text("kind"); });
      break;
    case CommandId::zorvi_tirvak_installed: run_task(std::move(inv), [](Decoder&) {}); break;
    case CommandId::zorvi_tirvak_launch: run_inline(std::move(inv), [](Decoder& d) { d.text("path"); }); break;
    case CommandId::zorvi_rd_start:
    case CommandId::zorvi_rd_info:
    case CommandId::zorvi_rd_new_password: run_task(std::move(inv), [](Decoder&) {}); break;
    case CommandId::zorvi_rd_set_password: run_task(std::move(inv), [](Decoder& d) { d.text("password"); }); break;
    case CommandId::zorvi_signin_state: run_inline(std::move(inv), [](Decoder& d) { d.window(); }); break;
    case CommandId::zorvi_signin_mint: run_task(std::move(inv), [](Decoder& d) { d.window().text("access"); }); break;
    case CommandId::zorvi_signin_share: run_task(std::move(inv), [](Decoder& d) { d.window().text("ticket"); }); break;
    case CommandId::zorvi_signin_forget: run_task(std::move(inv), [](Decoder&) {}); break;
    case CommandId::zorvi_signin_forget_here: run_task(std::move(inv), [](Decoder& d) { d.window(); }); break;
  }
  return true;
}

bool invoke_handler_shim(Invocation inv) { return invoke_dispatch(std::move(inv)); }

}  // namespace zorvi
