#include "common/panel.h"

namespace zorvi {

const std::string& PANEL_URL() {
  static const std::string url = std::string("https://") + build::kAppHost + "/app/wendle?standalone=1&sv=1.1.0.15";
  return url;
}

std::string signin_service_base() { return std::string("https://") + build::kAppHost; }

}  // namespace zorvi
