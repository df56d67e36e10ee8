#!/usr/bin/env python3
"""The class reference check finds each kind of disagreement between docs/ and the API table."""

import os
import shutil
import sys
import tempfile
import unittest

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
DOCS = os.path.join(ROOT, "docs")
sys.path.insert(0, os.path.join(ROOT, "src", "generated"))

from check_class_reference import check  # noqa: E402
from class_reference_pages import generated_entries  # noqa: E402

KIND_METHODS, KIND_CONSTANTS = generated_entries()

# (what changed, file, text, replacement, a problem it must cause)
CASES = [
    ("method missing", "Glimra.xml", '<method name="wait_for_poll_update">', '<method name="x_wait">',
     "Glimra.wait_for_poll_update is missing; its skeleton:\n\t\t<method name=\"wait_for_poll_update\">"),
    ("method extra", "Glimra.xml", '<method name="wait_for_poll_update">', '<method name="x_wait">',
     "Glimra.x_wait is not in the API table"),
    ("kind's method written by hand", "Glimra.xml", "\t<methods>\n",
     "\t<methods>\n" + KIND_METHODS["wait_for_channel_raid_event"],
     "Glimra.wait_for_channel_raid_event comes from the API table; docs/Glimra.xml must not describe it"),
    ("kind's constant written by hand", "Glimra.xml", "\t<constants>\n",
     "\t<constants>\n" + KIND_CONSTANTS[2],
     "Glimra.EVENT_STREAM_KIND_CHEER comes from the API table; docs/Glimra.xml must not describe it"),
    ("argument renamed", "Glimra.xml", 'name="stream_query"', 'name="query"', "Glimra.query_streams takes"),
    ("default dropped", "Glimra.xml", 'enum="Glimra.DropFulfillmentStatus" default="1"',
     'enum="Glimra.DropFulfillmentStatus"', "Glimra.get_drop_entitlements takes"),
    ("qualifier dropped", "Glimra.xml", '<method name="get_version" qualifiers="const">', '<method name="get_version">',
     "Glimra.get_version is const"),
    ("scope not named", "Glimra.xml", '[code]"bits:read"[/code]', "[code]bits[/code]",
     "Glimra.get_bits_leaderboard does not say that it needs the bits:read scope"),
    ("signal argument renamed", "Glimra.xml", '<param index="0" name="state"', '<param index="0" name="new_state"',
     "signal Glimra.connection_state_changed is missing or takes other arguments"),
    ("enum value changed", "Glimra.xml", 'name="POLL_STATUS_INVALID" value="5"', 'name="POLL_STATUS_INVALID" value="6"',
     "missing [('POLL_STATUS_INVALID', '5', 'PollStatus')], extra [('POLL_STATUS_INVALID', '6', 'PollStatus')]"),
    ("record property missing", "GlimraChannelRaidEvent.xml", 'name="viewers"', 'name="viewer_count"',
     "GlimraChannelRaidEvent's properties differ: missing [('viewers', 'int', None)], "
     "extra [('viewer_count', 'int', None)]"),
]


class CheckClassReferenceTest(unittest.TestCase):
    def test_the_class_reference_agrees_with_the_table(self):
        self.assertEqual(check(DOCS), [])

    def test_each_disagreement_is_reported(self):
        for what, name, text, replacement, problem in CASES:
            with self.subTest(what), tempfile.TemporaryDirectory() as docs:
                shutil.copytree(DOCS, docs, dirs_exist_ok=True)
                path = os.path.join(docs, name)
                with open(path, encoding="utf-8") as f:
                    original = f.read()
                self.assertIn(text, original)
                with open(path, "w", encoding="utf-8") as f:
                    f.write(original.replace(text, replacement, 1))
                problems = "\n".join(check(docs))
                self.assertIn(problem, problems)

    def test_a_missing_record_page_is_reported(self):
        with tempfile.TemporaryDirectory() as docs:
            shutil.copytree(DOCS, docs, dirs_exist_ok=True)
            os.remove(os.path.join(docs, "GlimraPollInfo.xml"))
            self.assertIn("docs/GlimraPollInfo.xml is missing", check(docs))


if __name__ == "__main__":
    unittest.main()
