#pragma once
// The state of one kind of chunked download, shared by its commands.
#include <cstdint>
#include <exception>
#include <expected>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>

namespace zorvi {

struct DownloadSlot {
  std::optional<std::filesystem::path> path;  // absent: no download in progress
  std::uint64_t total = 0;                    // announced size, 0 when unknown
  std::uint64_t received = 0;                 // decoded bytes appended since begin
};

// One slot behind its own mutex. `poisoned` is set when a holder failed midway,
// so later users see "state poisoned" rather than half-written state.
template <class Kind>
struct SlotCell {
  std::mutex mutex;
  DownloadSlot slot;
  bool poisoned = false;
};

struct UpdateKind;
struct CatalogueKind;
using UpdateSlot = SlotCell<UpdateKind>;
using CatalogueSlot = SlotCell<CatalogueKind>;

inline constexpr const char* kStatePoisoned = "state poisoned";

// Holds a slot's lock. A holder that leaves by an exception poisons the slot:
// whatever it had half changed is never trusted again.
template <class Kind>
class SlotGuard {
 public:
  explicit SlotGuard(SlotCell<Kind>& cell)
      : cell_(&cell), lock_(cell.mutex), exceptions_(std::uncaught_exceptions()) {}
  SlotGuard(SlotGuard&& other) noexcept
      : cell_(other.cell_), lock_(std::move(other.lock_)), exceptions_(other.exceptions_) {}
  SlotGuard(const SlotGuard&) = delete;
  SlotGuard& operator=(const SlotGuard&) = delete;
  ~SlotGuard() {
    if (lock_.owns_lock() && std::uncaught_exceptions() > exceptions_) cell_->poisoned = true;
  }

  DownloadSlot* operator->() { return &cell_->slot; }
  DownloadSlot& operator*() { return cell_->slot; }
  void unlock() { lock_.unlock(); }

 private:
  SlotCell<Kind>* cell_;
  std::unique_lock<std::mutex> lock_;
  int exceptions_;
};

// Locks the slot; "state poisoned" once a holder has failed while holding it.
template <class Kind>
std::expected<SlotGuard<Kind>, std::string> lock_slot(SlotCell<Kind>& cell) {
  SlotGuard<Kind> guard(cell);
  if (cell.poisoned) return std::unexpected(kStatePoisoned);
  return guard;
}

}  // namespace zorvi
