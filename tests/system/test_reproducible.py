# SPDX-License-Identifier: GPL-3.0-or-later
"""The same commit gives the same bytes. The Windows products that
scripts/windows made in this tree for the Windows checks, and the browser's
folder that scripts/web made for its checks, are the first build; the
README's commands, run in a fresh clone of the committed HEAD in a
differently named folder (with a space, and on the other side of /usr,
where MinGW's libraries are), are the second: the same files, byte for
byte, and the same SHA256SUMS. The same for the Debian package of the
README's release build. Where two files differ, diffoscope says where."""
import shutil
import subprocess
import tempfile
from pathlib import Path

import pytest

from support.project import ROOT, run

RELEASE_BUILD = [
    "cmake -S . -B build-release -DCMAKE_BUILD_TYPE=Release -DBRUCH_TESTS=OFF -DCMAKE_INSTALL_PREFIX=/usr",
    "cmake --build build-release --parallel",
    "cd build-release && cpack",
]


@pytest.fixture(scope="module")
def second_tree():
    # /var sorts after /usr; the tree checked first lies before it
    # (/root/... in a Debian 13 system, /work/... on a developer's machine).
    folder = Path(tempfile.mkdtemp(prefix="bruchrechner-repro.", dir="/var/tmp"))
    tree = folder / "zweiter Bau" / "quelle"
    tree.parent.mkdir()
    run(["git", "clone", "-q", "--no-hardlinks", str(ROOT), str(tree)])
    yield tree
    shutil.rmtree(folder, ignore_errors=True)


def build_log(tree, name):
    return tree.parent / f"{name}.log"


def build(tree, commands, name):
    """Runs the commands in tree, their output in a log beside it."""
    log = build_log(tree, name)
    with open(log, "w") as out:
        for command in commands:
            status = subprocess.run(command, shell=True, cwd=tree, stdout=out, stderr=subprocess.STDOUT).returncode
            assert status == 0, f"{command} in {tree} failed; its log {log}:\n{log.read_text()[-3000:]}"


def assert_same(what, first, second, names):
    """Every file of names the same in both folders; diffoscope's report of
    the first that differs."""
    for name in names:
        a, b = Path(first, name), Path(second, name)
        if a.read_bytes() != b.read_bytes():
            report = subprocess.run(["diffoscope", "--no-progress", "--max-report-size", "60000", "--text", "-",
                                     str(a), str(b)], capture_output=True, text=True)
            raise AssertionError(f"{what}: {name} differs between {first} and {second}; diffoscope:\n"
                                 f"{(report.stdout or report.stderr)[:60000]}")


def test_windows_products_are_reproducible(second_tree):
    first = ROOT / "build-windows/dist"
    products = sorted(p.name for p in first.iterdir() if not p.name.startswith("bench"))
    run(["sha256sum", "-c", "--quiet", "SHA256SUMS"], cwd=first)
    # The README's command as written.
    build(second_tree, ["bash scripts/windows"], "windows")
    second = second_tree / "build-windows/dist"
    assert sorted(p.name for p in second.iterdir()) == products, \
        f"the builds made other files: {products} and {sorted(p.name for p in second.iterdir())}"
    assert_same("Windows", first, second, products)
    print((first / "SHA256SUMS").read_text())


def test_web_folder_is_reproducible(second_tree):
    first = ROOT / "build-web/dist"
    files = sorted(p.name for p in first.iterdir())
    run(["sha256sum", "-c", "--quiet", "SHA256SUMS"], cwd=first)
    build(second_tree, ["bash scripts/web"], "web")
    second = second_tree / "build-web/dist"
    assert sorted(p.name for p in second.iterdir()) == files, \
        f"the builds made other files: {files} and {sorted(p.name for p in second.iterdir())}"
    assert_same("Browser", first, second, files)


def test_debian_package_is_reproducible(second_tree):
    # The README's release build in this tree: where the package check has
    # made it already, nothing is built again.
    build(ROOT, RELEASE_BUILD, "first-release")
    build(second_tree, RELEASE_BUILD, "second-release")
    (deb,) = [p.name for p in (ROOT / "build-release").glob("bruchrechner_*.deb")]
    assert_same("Debian package", ROOT / "build-release", second_tree / "build-release", [deb])
    print(run(["sha256sum", deb], cwd=ROOT / "build-release"))
