#!/usr/bin/env python3
"""The layering check itself, on small trees made for each case."""
import pathlib
import sys
import tempfile
import shutil
import unittest

sys.dont_write_bytecode = True
sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent))
import check_layers  # noqa: E402


def tree(files):
    root = pathlib.Path(tempfile.mkdtemp(prefix="layers-"))
    for rel, includes in files.items():
        path = root / rel
        path.parent.mkdir(parents=True, exist_ok=True)
        path.write_text("".join(f'#include "{inc}"\n' for inc in includes), encoding="utf-8")
    return root


class CheckLayers(unittest.TestCase):
    def faults(self, files):
        root = tree(files)
        self.addCleanup(shutil.rmtree, root)
        return check_layers.check(root)

    def test_cases(self):
        cases = [
            ("module using another module's core", {
                "timerecording/zeit.cpp": ["absence/urlaub.h", "personnel/mitarbeiter.h"],
                "absence/urlaub.h": ["personnel/mitarbeiter.h"],
                "personnel/mitarbeiter.h": ["common/x.h"],
            }, []),
            ("higher layer", {"data/db.cpp": ["common/x.h"]}, ["higher layer"]),
            ("window header in core", {"absence/urlaub.cpp": ["absence/ui/fenster.h"]},
             ["window header in core"]),
            ("another module's windows", {"absence/ui/a.cpp": ["personnel/ui/b.h"]},
             ["another module's windows"]),
            ("two modules using each other", {
                "absence/urlaub.cpp": ["personnel/mitarbeiter.h"],
                "personnel/mitarbeiter.cpp": ["absence/urlaub.h"],
            }, ["module circle: absence <-> personnel"]),
            ("a circle through three modules, by their windows' core includes", {
                "absence/ui/a.cpp": ["timerecording/zeit.h"],
                "timerecording/zeit.cpp": ["calendar/termin.h"],
                "calendar/termin.cpp": ["absence/urlaub.h"],
            }, ["module circle: absence <-> calendar <-> timerecording"]),
            ("windows of one folder in a chain, a header and its source as one", {
                "personnel/ui/liste.cpp": ["personnel/ui/liste.h", "personnel/ui/laender.h"],
                "personnel/ui/laender.h": ["personnel/ui/basis.h"],
                "personnel/ui/laender.cpp": ["personnel/ui/laender.h", "personnel/ui/basis.h"],
                "personnel/ui/basis.cpp": ["personnel/ui/basis.h"],
            }, []),
            ("a list whose source creates the windows built on its header", {
                "personnel/ui/stammliste.cpp": ["personnel/ui/unit_laender.h"],
                "personnel/ui/unit_laender.h": ["personnel/ui/stammliste.h"],
            }, ["ui circle: personnel/ui/stammliste <-> personnel/ui/unit_laender"]),
            ("a circle through three files of common/ui, by their sources", {
                "common/ui/dbgrid.cpp": ["common/ui/gridhelpers.h"],
                "common/ui/gridhelpers.cpp": ["common/ui/gridfilter.h"],
                "common/ui/gridfilter.cpp": ["common/ui/dbgrid.h"],
            }, ["ui circle: common/ui/dbgrid <-> common/ui/gridfilter <-> common/ui/gridhelpers"]),
            ("the same names in two ui/ folders are other files", {
                "absence/ui/liste.cpp": ["absence/ui/fenster.h"],
                "personnel/ui/fenster.cpp": ["personnel/ui/liste.h"],
            }, []),
        ]
        for name, files, expected in cases:
            with self.subTest(name):
                found = self.faults(files)
                self.assertEqual(len(found), len(expected), found)
                for want, got in zip(expected, found):
                    self.assertIn(want, got)


if __name__ == "__main__":
    unittest.main()
