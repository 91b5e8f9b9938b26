#pragma once
// Owns a pointer from a C library (GLib, GObject, ...) and hands it to that
// library's release function when dropped: CHandle<GUri, g_uri_unref>.
#include <memory>

namespace shell {

template <auto Release>
struct CRelease {
  template <class T>
  void operator()(T* handle) const {
    if (handle) Release(handle);
  }
};

template <class T, auto Release>
using CHandle = std::unique_ptr<T, CRelease<Release>>;

}  // namespace shell
