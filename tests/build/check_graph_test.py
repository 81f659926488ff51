#!/usr/bin/env python3
"""The room rules of check_graph.py on small made-up graphs and source trees: each rule
fails on the fault it is there for and stays quiet on a sound layout."""
import sys
import tempfile
import unittest
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
import check_graph  # noqa: E402

SOUND = {
    "tarnward-cli": {"tarnward_cli"},
    "tarnward_cli": {"tarnward_workflows", "tarnward_platform_linux"},
    "tarnward_workflows": {"tarnward_engine", "tarnward_config"},
    "tarnward_window": {"tarnward_workflows"},
    "tarnward_engine": {"tarnward_config", "Threads::Threads"},
    "tarnward_platform_linux": {"tarnward_platform_portable"},
    "tarnward_platform_portable": {"tarnward_config"},
    "tarnward_config": {"tarnward_names", "tarnward_platform"},
    "tarnward_platform": {"tarnward_names"},
    "tarnward_gui": {"tarnward_window", "tarnward_platform_qt", "Qt6::Widgets"},
    "tarnward_fake_platform": {"tarnward_platform_linux", "tarnward_gui"},
}


def with_edges(extra):
    edges = {k: set(v) for k, v in SOUND.items()}
    for a, b in extra:
        edges.setdefault(a, set()).add(b)
    return edges


class GraphRules(unittest.TestCase):
    def test_sound_graph_passes(self):
        self.assertEqual(check_graph.check(SOUND, None), [])

    def test_faults_are_named(self):
        cases = [
            ("a lower room links a higher one", [("tarnward_engine", "tarnward_workflows")],
             "tarnward_engine (engine) links tarnward_workflows"),
            ("configuration links a back end", [("tarnward_config", "tarnward_platform_linux")],
             "tarnward_config (config) links tarnward_platform_linux"),
            ("names link the platform", [("tarnward_names", "tarnward_platform")],
             "tarnward_names (names) links tarnward_platform"),
            ("a library in no room", [("tarnward_extra", "tarnward_names")],
             "tarnward_extra stands in no room"),
            ("a cycle", [("tarnward_platform", "tarnward_config")], "cycle: "),
            ("the command line reaches the desktop", [("tarnward_cli", "tarnward_gui")],
             "tarnward-cli links"),
            ("the window logic links Qt", [("tarnward_window", "Qt6::Core")],
             "tarnward_window links Qt6::Core"),
        ]
        for what, extra, expected in cases:
            with self.subTest(what):
                problems = check_graph.check(with_edges(extra), None)
                self.assertTrue(any(expected in p for p in problems), problems)

    def test_missing_window_logic_is_reported(self):
        edges = with_edges([])
        del edges["tarnward_window"]
        self.assertIn("no tarnward_window in the graph", check_graph.check(edges, None))


class PureRooms(unittest.TestCase):
    def problems_for(self, relative, text):
        with tempfile.TemporaryDirectory() as tmp:
            src = Path(tmp)
            (src / relative).parent.mkdir(parents=True)
            (src / relative).write_text(text)
            return check_graph.impure_includes(src)

    def test_system_and_toolkit_headers_fail_in_pure_rooms(self):
        cases = [
            ("config/Settings.cpp", "#include <unistd.h>\n", "unistd.h"),
            ("config/UserFolders.cpp", "#ifdef _WIN32\n#include <windows.h>\n#endif\n",
             "windows.h"),
            ("names/WindowsPath.cpp", "#  include <sys/stat.h>\n", "sys/stat.h"),
            ("engine/Cipher.cpp", "#include <pwd.h>\n", "pwd.h"),
            ("workflows/SetAside.cpp", "#include <fcntl.h>\n", "fcntl.h"),
            ("window/Texts.h", "#include <QString>\n", "QString"),
            ("discovery/Discovery.cpp", '#include "platform/linux/LinuxPlatform.h"\n',
             "platform/linux/LinuxPlatform.h"),
        ]
        for relative, text, header in cases:
            with self.subTest(relative):
                problems = "\n".join(self.problems_for(relative, text))
                self.assertIn(f"{relative} includes", problems)
                self.assertIn(header, problems)

    def test_standard_and_own_headers_pass(self):
        text = ('#include <string>\n#include <cstdio>\n#include <filesystem>\n'
                '#include "platform/FileSystem.h"\n#include "names/Strings.h"\n')
        self.assertEqual(self.problems_for("config/Options.cpp", text), [])

    def test_back_ends_may_call_the_system(self):
        self.assertEqual(self.problems_for("platform/linux/LinuxFileSystem.cpp",
                                           "#include <unistd.h>\n"), [])


if __name__ == "__main__":
    unittest.main()
