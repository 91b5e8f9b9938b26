#!/usr/bin/env python3
"""--zorvi-signout against a keyring that reads but refuses to delete.

Run inside run_with_refusing_keyring.sh delete; the options are cli_test.py's.
CliRefusedDelete holds for any binary (no network: the stored record is
invalid, so no service call is made); CliProbeRefusedDelete needs a probe
(see cli_test.py), which is aimed at the local TLS server.
"""
import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import cli_test  # noqa: E402
from cli_test import Base, store_record, stored_record, valid_record  # noqa: E402


class RefusedDeleteBase(Base):
    def assert_signout_failed_and_nothing_changed(self, record):
        os.makedirs(self.store, exist_ok=True)
        with open(os.path.join(self.store, "signed-out-at"), "w") as f:
            f.write("77\n")
        store_record(record)
        r = self.run_binary("--zorvi-signout")
        self.assertEqual((r.returncode, r.out), (2, ""))
        self.assertIn("shared sign-in: sign-out failed (no-vault)\n", r.err)
        self.assertEqual(stored_record(), record)
        self.assertEqual(self.marker(), "77\n")
        self.assertFalse(os.path.exists(os.path.join(self.store, "device.lock")))
        # The state still reads the kept record.
        if record == valid_record():
            r = self.run_binary("--zorvi-signin-state")
            self.assertEqual((r.returncode, r.out), (0, "shared sign-in: signed in\n"))


class CliRefusedDelete(RefusedDeleteBase):
    def test_signout_of_an_invalid_record_is_no_vault(self):
        self.assert_signout_failed_and_nothing_changed("null")


class CliProbeRefusedDelete(RefusedDeleteBase):
    def test_signout_of_a_valid_record_is_no_vault(self):
        self.start_server()
        self.assert_signout_failed_and_nothing_changed(valid_record())


if __name__ == "__main__":
    cli_test.main()
