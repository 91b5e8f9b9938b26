"""End-to-end test harness: the real program in a real window against a fake platform.

Each test file calls harness.main(). The process re-executes itself inside
private mount and network namespaces, where the platform's hosts resolve to
127.0.0.1 and a per-run test CA is trusted, then starts the fake platform
(HTTPS on 127.0.0.1:443), an Xvfb display with openbox, and runs the file's
unittest cases. See tests/e2e/README.md.
"""

from .case import E2ETestCase, main
from .config import FOREIGN_HOST, PANEL_PATH, PANEL_QUERY
from .platform import Request, Response, js_value

__all__ = ["E2ETestCase", "main", "Request", "Response", "js_value",
           "FOREIGN_HOST", "PANEL_PATH", "PANEL_QUERY"]
