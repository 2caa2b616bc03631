#!/usr/bin/env python3
"""The uninstall script setup.sh leaves in the instrument's home folder, in a private HOME: it removes
what setup.sh installed and the plug-in made (the user folder in the documents folder as the plug-in
finds it, the settings folder once empty), keeps what is not its own, and keeps the user's presets
unless told to remove them."""
import os
import shutil
import subprocess
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
SCRIPT = os.path.join(HERE, "..", "..", "tools", "uninstall.sh")
PRESETS = os.path.join("SYNTHS", "Plugin Presets", "Instruments", "Zelphonic - TLX - Orrinvale")


def tree(root):
    """Every file and folder below root, as paths relative to it."""
    found = set()
    for folder, dirs, files in os.walk(root):
        for name in dirs + files:
            found.add(os.path.relpath(os.path.join(folder, name), root))
    return found


class Uninstall(unittest.TestCase):
    def setUp(self):
        self.home = tempfile.mkdtemp(prefix="uninstall-home-")
        # What a fresh account has before setup.sh runs.
        for folder in (".config", os.path.join(".local", "share"), "Documents"):
            os.makedirs(self.path(folder))
        self.before = tree(self.home)

    def tearDown(self):
        shutil.rmtree(self.home)

    def path(self, *parts):
        return os.path.join(self.home, *parts)

    def write(self, relative, text=""):
        os.makedirs(os.path.dirname(self.path(relative)), exist_ok=True)
        with open(self.path(relative), "w") as f:
            f.write(text)

    def install(self, documents="Documents", data_home=os.path.join(".local", "share")):
        """What setup.sh writes (README's table), and the empty user folder the plug-in makes."""
        home = os.path.join(data_home, "Orrinvale")
        self.write(os.path.join(".vst3", "Orrinvale.vst3", "Contents", "x86_64-linux", "Orrinvale.so"))
        self.write(os.path.join(".vst", "Orrinvale.so"))
        self.write(os.path.join(home, "Synths", "Orrinvale", "Orrinvale.big"))
        self.write(os.path.join(home, "Synths", "Orrinvale", "Plugin Skins", "GUI-Popout.json"))
        self.write(os.path.join(home, "Resources", "graphics", "tick.png"))
        self.write(os.path.join(".config", "Vorn", "SYNTHS.settings"),
                   '<PROPERTIES>\n  <VALUE name="HomePath64" val="%s"/>\n</PROPERTIES>\n' % self.path(home))
        os.makedirs(self.path(documents, PRESETS))
        shutil.copy(SCRIPT, self.path(home, "uninstall.sh"))
        return self.path(home, "uninstall.sh")

    def run_script(self, script, *args):
        env = dict(os.environ, HOME=self.home)
        return subprocess.run(["bash", script, *args], env=env, stdin=subprocess.DEVNULL, capture_output=True, text=True)

    def test_leaves_the_account_as_it_was_without_user_dirs(self):
        # No ~/.config/user-dirs.dirs: the plug-in's documents folder is ~/Documents.
        result = self.run_script(self.install())
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(tree(self.home), self.before)

    def test_finds_the_documents_folder_as_the_plug_in_does(self):
        os.makedirs(self.path("Docs"))
        os.makedirs(self.path("data"))  # XDG_DATA_HOME
        self.write(os.path.join(".config", "user-dirs.dirs"),
                   '# XDG_DOCUMENTS_DIR="$HOME/Documents"\n'
                   'XDG_DOCUMENTS_DIR="$HOME/Missing"\n'  # no such folder: the next line counts
                   '  XDG_DOCUMENTS_DIR="$HOME/Docs"\n'
                   'XDG_MUSIC_DIR="$HOME/Music"\n')
        self.before = tree(self.home)
        script = self.install(documents="Docs", data_home="data")
        os.makedirs(self.path("Documents", "SYNTHS"))  # not the plug-in's: left alone
        result = self.run_script(script)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(tree(self.home), self.before | {os.path.join("Documents", "SYNTHS")})

    def test_a_line_naming_no_folder_falls_back_to_documents(self):
        self.write(os.path.join(".config", "user-dirs.dirs"), "XDG_DOCUMENTS_DIR=$HOME/Gone\n")
        self.before = tree(self.home)
        result = self.run_script(self.install())
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(tree(self.home), self.before)

    def test_keeps_the_users_presets_and_what_others_put_beside_its_files(self):
        script = self.install()
        preset = os.path.join("Documents", PRESETS, "Mine.xpl")
        others = [os.path.join(".vst3", "Other.vst3", "x.so"), os.path.join(".vst", "Other.so"),
                  os.path.join(".config", "Vorn", "OTHER.settings")]
        for relative in [preset] + others:
            self.write(relative, "kept")
        os.makedirs(self.path("Documents", "SYNTHS", "Empty"))
        result = self.run_script(script)  # no terminal to ask on: the presets stay
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertIn("Kept your presets", result.stdout)
        left = tree(self.home) - self.before
        for relative in [preset] + others:
            self.assertIn(relative, left)
        self.assertNotIn(os.path.join("Documents", "SYNTHS", "Empty"), left)
        self.assertNotIn(os.path.join(".vst3", "Orrinvale.vst3"), left)
        self.assertNotIn(os.path.join(".config", "Vorn", "SYNTHS.settings"), left)
        self.assertFalse(os.path.exists(self.path(".local", "share", "Orrinvale")))

    def test_keeps_a_settings_file_that_names_another_home(self):
        script = self.install()
        other = '<PROPERTIES>\n  <VALUE name="HomePath64" val="/opt/elsewhere/Orrinvale"/>\n</PROPERTIES>\n'
        self.write(os.path.join(".config", "Vorn", "SYNTHS.settings"), other)
        result = self.run_script(script)
        self.assertEqual(result.returncode, 0, result.stderr)
        with open(self.path(".config", "Vorn", "SYNTHS.settings")) as f:
            self.assertEqual(f.read(), other)
        self.assertFalse(os.path.exists(self.path(".vst", "Orrinvale.so")))

    def test_refuses_to_run_outside_the_home_folder(self):
        self.install()
        stray = self.path("Documents", "uninstall.sh")
        shutil.copy(SCRIPT, stray)
        result = self.run_script(stray)
        self.assertEqual(result.returncode, 1)
        self.assertIn("not the instrument's home folder", result.stderr)
        self.assertTrue(os.path.exists(self.path(".vst", "Orrinvale.so")))


if __name__ == "__main__":
    unittest.main()
