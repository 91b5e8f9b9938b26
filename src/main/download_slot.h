#pragma once
// The state of one kind of chunked download, shared by its commands.
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>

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

}  // namespace zorvi
