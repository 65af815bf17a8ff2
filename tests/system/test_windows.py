# SPDX-License-Identifier: GPL-3.0-or-later
"""The calculator for Windows, as scripts/windows built it (once, for every
Windows check), run under Wine in a virtual X server, Wine drawing Windows'
own window frames: the program file; the test suites; the real program
driven through Windows' own interfaces; the error box's caption from odd
program names; no DLL loaded from the program's folder; a system DLL that
Windows lacks; the installer, its uninstaller and the zip."""
import os
import pwd
import re
import shutil
import subprocess
import zipfile
from pathlib import Path

import pytest

from support.processes import tail
from support.project import ROOT, run
from support.wine import Probe

BUILD = ROOT / "build-windows"
DIST = BUILD / "dist"
EXE = DIST / "bruchrechner.exe"
OBJDUMP = "x86_64-w64-mingw32-objdump"


def version():
    return re.search(r"^CMAKE_PROJECT_VERSION:STATIC=(.*)$", (BUILD / "CMakeCache.txt").read_text(), re.M).group(1)


# What Windows loads before the program's first instruction: only its
# KnownDLLs (Windows 10's and 11's, which it never looks for beside a
# program) and API sets. Every other DLL is delay-loaded from System32
# (cmake/Windows.cmake); a DLL of MinGW's or Qt's would have to come with
# the program.
KNOWN_DLLS = set("""advapi32 clbcatq combase comdlg32 coml2 difxapi gdi32 gdiplus imagehlp imm32 kernel32 msctf
    msvcrt normaliz nsi ole32 oleaut32 psapi rpcrt4 sechost setupapi shcore shell32 shlwapi user32 wldap32
    ws2_32""".split())


def test_program_file():
    headers = run([OBJDUMP, "-p", str(EXE)])
    assert re.search(r"Subsystem.*\(Windows GUI\)", headers), "not a GUI program"
    for flag in ("HIGH_ENTROPY_VA", "DYNAMIC_BASE", "NX_COMPAT"):
        assert re.search(rf"^\s*{flag}$", headers, re.M), f"DllCharacteristics lacks {flag}"
    imports = re.findall(r"^\s*DLL Name: (\S+)", headers, re.M)
    unknown = [dll for dll in imports
               if dll.lower().removesuffix(".dll") not in KNOWN_DLLS and not dll.lower().startswith("api-ms-win-")]
    assert not unknown, f"imports {unknown} when it starts, which are no KnownDLLs: delay-load them (BRUCH_DELAYED_DLLS)"
    # objdump marks a section that is not writable READONLY, an executable one CODE.
    sections = run([OBJDUMP, "-h", str(EXE)]).splitlines()
    writable_code = [sections[i].split()[1] for i in range(len(sections) - 1)
                     if re.match(r"\s*\d+ ", sections[i])
                     and "CODE" in sections[i + 1] and "READONLY" not in sections[i + 1]]
    assert not writable_code, f"sections both writable and executable: {writable_code}"

    # The resources as Windows reads them: the icon group MAINICON, 16 to 256
    # pixels with 32 x 32 in 16 colours; German version information; the manifest.
    assert "--type=14 --name='MAINICON' --language=1031" in run(["wrestool", "-l", str(EXE)]), "no German icon MAINICON"
    icon = subprocess.run(["wrestool", "-x", "--type=14", "--name=MAINICON", str(EXE)], capture_output=True).stdout
    icon_path = BUILD / "check-icon.ico"
    icon_path.write_bytes(icon)
    icons = run(["icotool", "-l", str(icon_path)])
    for size in ("16 --height=16 --bit-depth=32", "32 --height=32 --bit-depth=4",
                 "48 --height=48 --bit-depth=32", "256 --height=256 --bit-depth=32"):
        assert f"--width={size}" in icons, f"the icon lacks --width={size}"
    raw = subprocess.run(["wrestool", "-x", "--raw", "--type=16", str(EXE)], capture_output=True).stdout
    info = re.sub(r" +", " ", re.sub(r"[\x00-\x1f]", " ", raw.decode("utf-16-le", "ignore")))
    for entry in ("FileDescription Bruchrechner – Rechner für gemeine Brüche", f"ProductVersion {version()}",
                  "ProductName Bruchrechner", "LegalCopyright Freie Software unter der GNU General Public License",
                  "040704B0"):
        assert entry in info, f"the version information lacks: {entry}"
    manifest = subprocess.run(["wrestool", "-x", "--raw", "--type=24", str(EXE)], capture_output=True).stdout.decode()
    for entry in ("8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a", ">PerMonitorV2<", ">UTF-8</activeCodePage>",
                  'name="Microsoft.Windows.Common-Controls" version="6.0.0.0"', 'level="asInvoker"',
                  ">true</longPathAware>"):
        assert entry in manifest, f"the manifest lacks: {entry}"
    size = EXE.stat().st_size
    print(f"{size} bytes; imports: {' '.join(imports)}; delay-loads: {' '.join(delayed())}")
    # What the static Qt leaves out, and what the link leaves out of it, keep
    # the program file at most 12,000,000 bytes (10,712,064 when this was
    # written): a part of Qt that comes back unnoticed, a plugin say, shows here.
    assert size <= 12_000_000, f"the program file has {size} bytes, more than 12,000,000"


def delayed():
    return (BUILD / "delayload/delayed.txt").read_text().split()


@pytest.fixture(scope="module")
def probe(wine):
    return Probe(wine, BUILD / "winprobe.exe")


def test_suites_pass_under_wine(wine):
    # Wine passes no QT_ variable on; the registry's environment reaches the
    # suites, which then report on their standard output.
    wine.reg("add", r"HKCU\Environment", "/v", "QT_FORCE_STDERR_LOGGING", "/d", "1", "/f")
    try:
        result = wine.run("ctest", "--output-on-failure", "--no-tests=error", "--timeout", "300",
                          cwd=BUILD, check=False, text=True)
        assert result.returncode == 0, f"the test suites under Wine:\n{result.stdout[-6000:]}"
    finally:
        wine.reg("delete", r"HKCU\Environment", "/v", "QT_FORCE_STDERR_LOGGING", "/f", check=False)


class Program:
    """The program under Wine, started in the background."""

    def __init__(self, wine, apps, exe, *args, overrides=None):
        env = dict(wine.env)
        if overrides:
            env["WINEDLLOVERRIDES"] = f"{wine.overrides};{overrides}"
        self.process = apps.start("program", ["wine", str(exe), *args], env=env)

    def expect_exit(self, what, status=0):
        try:
            ended = self.process.wait(20)
        except subprocess.TimeoutExpired:
            raise AssertionError(f"the program did not end ({what})") from None
        assert ended == status, f"exit status {ended}, not {status} ({what})"


def start_program(wine, apps, probe, exe, *args, overrides=None):
    program = Program(wine, apps, exe, *args, overrides=overrides)
    assert probe.wait("Form1", 60), f"no window 'Form1' ({exe} {' '.join(args)}); " \
                                    f"the program's log {program.process.log}:\n{tail(program.process.log)}"
    probe.ok("focus", "Form1")
    return program


def box_text(probe):
    """The text of the box with the focus, through the clipboard."""
    probe.keys("ctrl+a", "ctrl+c")
    return probe.text("clipboard").replace("\r", "").replace("\n", "")


def type_fractions(probe):
    """1/2 and 1/3 typed into the fresh window's boxes, from the first one
    (where the focus starts) on, the focus left in the fourth."""
    for key in ("1", "tab", "2", "tab", "1", "tab", "3"):
        probe.type(key) if len(key) == 1 else probe.keys(key)


def add_and_read(probe, what):
    """From the fourth box Tab leads over the result boxes to "+": pressed,
    the result is read back from the result boxes."""
    probe.keys("tab", "tab", "tab", "space")
    probe.keys("shift+tab", "shift+tab")
    numerator = box_text(probe)
    probe.keys("tab")
    denominator = box_text(probe)
    assert f"{numerator}/{denominator}" == "5/6", f"1/2 + 1/3 gave {numerator}/{denominator} ({what})"


def calculate(probe, what):
    """1/2 + 1/3 typed into the fresh window, "+" pressed, the result read back."""
    type_fractions(probe)
    add_and_read(probe, what)


def error_box_for(probe, caption):
    """"x" typed into the first box, which holds the focus, "+" pressed by
    keyboard; the error box so titled, as `winprobe list` gives it."""
    probe.type("x")
    probe.keys("tab", "tab", "tab", "tab", "tab", "tab", "space")
    assert probe.wait(caption, 20), \
        f"no error box titled '{caption}' ({', '.join(w[0] for w in probe.windows())})"
    return next(w for w in probe.windows() if w[0] == caption)


def form1_state(probe):
    return next(w[3] for w in probe.windows() if w[0] == "Form1")


def test_real_program(wine, apps, probe):
    # Qt's own options, given to the program, change nothing: with them Qt
    # would draw offscreen, in reverse, in another style.
    program = start_program(wine, apps, probe, EXE, "-platform", "offscreen", "-reverse", "-style", "fusion")
    assert probe.text("rect", "Form1") == "0 0 566 209", f"Form1's outer frame is {probe.text('rect', 'Form1')}"
    assert probe.text("state", "Form1") == "normal"
    # The focus starts in the first box; Tab leads through the boxes to "+".
    type_fractions(probe)
    probe.keys("escape")  # the window has no cancel button
    assert not probe.gone("Form1", 1), "Escape closed the window"
    add_and_read(probe, "Escape pressed before")
    if os.environ.get("UPDATE_SCREENSHOT") == "1":
        wine.xserver.screenshot(ROOT / "docs/screenshot-windows.png", "566x209+0+0")

    probe.keys(*["shift+tab"] * 5)  # back to the first box
    box = error_box_for(probe, "bruchrechner")
    assert box[4] == "Form1", f"the error box's owner is '{box[4]}'"
    assert form1_state(probe) == "disabled", "Form1 is not disabled under the error box"
    probe.ok("focus", "bruchrechner")
    probe.keys("ctrl+c")
    message = probe.text("clipboard").replace("\r", "").replace("\n", "")
    assert message == "'x' ist kein gültiger Integerwert.", f"the error box says '{message}'"
    probe.keys("return")
    assert probe.gone("bruchrechner", 10), "Enter did not close the error box"
    assert form1_state(probe) == "enabled", "Form1 stays disabled"
    # The window has been drawn, has calculated and has shown an error box,
    # all with the CPU: no Direct3D or DXGI module (nor Wine's Direct3D,
    # wined3d) is in the program's process.
    modules = [line.rsplit("\\", 1)[-1].lower() for line in probe.ok("modules", "Form1")]
    assert modules, "no module list for Form1"
    direct3d = [m for m in modules if re.match(r"(d3d|dxgi|dxcore|wined3d)", m)]
    assert not direct3d, f"Direct3D is loaded in the program's process: {modules}"
    print(f"{len(modules)} modules loaded, none of Direct3D")
    probe.ok("closebox", "Form1")
    program.expect_exit("close box")


@pytest.mark.parametrize("keys", [("shift+tab", "space"), ("alt+f4",)], ids=["Beenden", "Alt+F4"])
def test_program_ends(wine, apps, probe, keys):
    program = start_program(wine, apps, probe, EXE)
    probe.keys(*keys)  # "Beenden" is last in the tab order
    program.expect_exit(" ".join(keys))


# Started as a shortcut set to "Maximised" (SW_SHOWMAXIMIZED, 3) or
# "Minimised" (SW_SHOWMINNOACTIVE, 7) starts it; ended from the system menu.
@pytest.mark.parametrize("show, state", [(3, "maximized"), (7, "minimized"), (1, "normal")])
def test_show_command(wine, apps, probe, show, state):
    # A probe of its own: "start" waits for the program to end.
    starter = apps.start("start", ["wine", str(BUILD / "winprobe.exe"), "start", str(show), wine.windows_path(EXE)],
                         env=wine.env)
    assert probe.wait("Form1", 60), f"no window 'Form1' (show command {show})"
    assert probe.text("state", "Form1") == state, f"show command {show}: Form1 is {probe.text('state', 'Form1')}"
    probe.ok("sysclose", "Form1")
    try:
        status = starter.wait(20)
    except subprocess.TimeoutExpired:
        raise AssertionError(f"the program did not end (show command {show})") from None
    assert status == 0, f"exit status {status} (show command {show})"


@pytest.mark.parametrize("name, caption", [
    ("odd/Brüche ☺.exe", "Brüche ☺"),
    ("long/" + "".join(f"Ordner mit einem langen Namen {i:02d}/" for i in range(1, 10)) + "FRACTIONS.OLD.EXE",
     "Fractions"),
], ids=["non-ascii", "longer-than-MAX_PATH"])
def test_error_box_caption_from_file_name(wine, apps, probe, tmp_path, name, caption):
    exe = tmp_path / name
    exe.parent.mkdir(parents=True)
    shutil.copy(EXE, exe)
    if name.startswith("long/"):
        # As Windows names it on Wine's drive Z: (winepath cuts its answer
        # at 260 characters, so it cannot tell).
        windows_path = "Z:" + str(exe).replace("/", "\\")
        assert len(windows_path) > 260, f"the long path is not long: {windows_path}"
    program = start_program(wine, apps, probe, exe)
    error_box_for(probe, caption)
    probe.keys("return")
    assert probe.gone(caption, 10), "the error box stays"
    probe.ok("closebox", "Form1")
    program.expect_exit(caption)


class StandIns:
    """Stand-in DLLs (tests/windows/standin.c), each exporting every function
    that MinGW's import library for its name names, so that Windows would
    take it for the real one; loaded, one leaves NAME.loaded beside it."""

    def __init__(self, folder):
        self.folder = Path(folder)
        self.folder.mkdir(parents=True, exist_ok=True)

    def make(self, name):
        dll = self.folder / f"{name}.dll"
        if not dll.exists():
            lib = Path(f"/usr/x86_64-w64-mingw32/lib/lib{name}.a")
            exports = set()
            if lib.exists():
                for line in run(["x86_64-w64-mingw32-nm", "--defined-only", str(lib)]).splitlines():
                    fields = line.split()
                    if len(fields) == 3 and fields[1] == "T":
                        exports.add(f"{fields[2]}=standin")
            definition = self.folder / f"{name}.def"
            definition.write_text(f"LIBRARY {name}.dll\nEXPORTS\n" + "".join(f"{e}\n" for e in sorted(exports)))
            run(["x86_64-w64-mingw32-gcc", "-shared", "-O2", "-o", str(dll), str(ROOT / "tests/windows/standin.c"),
                 str(definition)])
        return dll

    def plant(self, folder, names):
        """The stand-ins beside a program in folder; returns the
        WINEDLLOVERRIDES entry that has Wine look for them first, as Windows
        itself does for any DLL that is not a KnownDLL (by default Wine takes
        its own copy and the fault would not show)."""
        for name in names:
            shutil.copy(self.make(name), folder)
        return f"{','.join(names)}=n,b"


def loaded_standins(folder):
    return sorted(p.name[:-len(".loaded")].lower() for p in Path(folder).iterdir()
                  if p.name.lower().endswith(".loaded"))


@pytest.fixture(scope="module")
def standins(tmp_path_factory):
    return StandIns(tmp_path_factory.mktemp("standins"))


def test_no_dll_from_programs_folder(wine, apps, probe, standins, tmp_path):
    """The program run from a Downloads folder where someone left a DLL of
    the name of every one it delay-loads, of the one Qt loads by name for UI
    Automation, and of those that programs are known to be tricked into
    loading by name. The window opens, calculates and shows its error box,
    and not one of them is loaded."""
    names = delayed() + "uiautomationcore cryptbase propsys apphelp profapi textshaping comctl32".split()
    downloads = tmp_path / "Downloads"
    downloads.mkdir()
    shutil.copy(EXE, downloads)
    planted = standins.plant(downloads, names)
    program = start_program(wine, apps, probe, downloads / "bruchrechner.exe", overrides=planted)
    calculate(probe, "stand-ins beside it")
    probe.keys(*["shift+tab"] * 5)  # back to the first box
    error_box_for(probe, "bruchrechner")
    probe.keys("return")
    assert probe.gone("bruchrechner", 10), "the error box stays"
    probe.ok("closebox", "Form1")
    program.expect_exit("stand-ins beside it")
    loaded = loaded_standins(downloads)
    assert not loaded, f"the program loaded these DLLs from its own folder: {loaded}"
    print(f"none of {len(names)} planted DLLs loaded")


def test_runs_without_direct3d(wine, apps, probe):
    """Direct3D, which the program never draws with, missing: it runs as ever."""
    program = start_program(wine, apps, probe, EXE, overrides="d3d9,d3d11,d3d12,dxgi=d")
    calculate(probe, "no Direct3D")
    probe.ok("closebox", "Form1")
    program.expect_exit("no Direct3D")


def test_missing_directwrite_is_named(wine, apps, probe):
    """DirectWrite, with which Qt draws text, missing: one message naming
    it, then status 1."""
    program = Program(wine, apps, EXE, overrides="dwrite=d")
    assert probe.wait("Bruchrechner", 60), \
        f"no message for the missing DirectWrite ({', '.join(w[0] for w in probe.windows())})"
    message = " ".join(probe.ok("texts", "Bruchrechner"))
    assert "die Systembibliothek „dwrite.dll“, die diesem Windows fehlt." in message, \
        f"the message for the missing DirectWrite says: {message}"
    probe.ok("focus", "Bruchrechner")
    probe.keys("return")
    program.expect_exit("no DirectWrite", 1)


def wine_loader(trace, name):
    """The builtin module of Wine's that handed NAME to LoadLibrary when the
    stand-in was loaded: the one whose image holds the name (the last
    ntdll.RtlInitAnsiString of it before the load, which the trace relays),
    going by the highest base address at or below it."""
    lines = trace.splitlines()
    load = re.compile(rf'Loaded L"[^"]*\\{re.escape(name)}\.dll" at [0-9A-F]*: native', re.I)
    at = next((i for i, line in enumerate(lines) if load.search(line)), None)
    if at is None:
        return ""
    before = lines[:at + 1]
    init = re.compile(rf'RtlInitAnsiString\([0-9a-f]*,([0-9a-f]*) "{re.escape(name)}(\.dll)?"\)', re.I)
    addresses = [m.group(1) for line in before for m in [init.search(line)] if m]
    if not addresses:
        return ""
    address = int(addresses[-1], 16)
    # Wine's trace doubles every backslash of a path.
    builtin = re.compile(r'Loaded L"C:\\\\windows\\\\system32\\\\([^"]*)" at ([0-9A-F]*): builtin', re.I)
    best, best_base = "", 0
    for line in before:
        m = builtin.search(line)
        if m and best_base < int(m.group(2), 16) <= address:
            best, best_base = m.group(1), int(m.group(2), 16)
    return best.lower()


# Wine's user32 loads uxtheme.dll by its name, with the program's folder
# first, the first time a program calls it; Windows' user32 loads the theme
# DLL that the theme service registers, by its full path. An installer made
# by NSIS calls user32 before it limits the search for DLLs to System32.
WINE_OWN_LOADS = {("user32.dll", "uxtheme")}


def run_planted(wine, probe, what, folder, planted, trace_path, *command):
    """command with the stand-ins in folder found first, traced; then the
    stand-ins that were loaded must be Wine's own doing. An uninstaller made
    by NSIS runs on from a copy of itself once the command has returned: the
    check waits for every Wine process to end, so the probe ends first and
    starts again afterwards."""
    probe.stop()
    env = dict(wine.env, WINEDEBUG="+loaddll,+relay", WINEDLLOVERRIDES=f"{wine.overrides};{planted}")
    with open(trace_path, "wb") as trace_file:
        result = subprocess.run(command, env=env, stdout=subprocess.DEVNULL, stderr=trace_file)
    wine.server_wait()
    probe.start()
    assert result.returncode == 0, f"{what} failed with stand-ins beside it"
    trace = trace_path.read_text(errors="replace")
    for name in loaded_standins(folder):
        loader = wine_loader(trace, name)
        assert (loader, name) in WINE_OWN_LOADS, \
            f"{what} loaded {name}.dll from its own folder (asked for by {loader or 'itself'})"
        print(f"{what}: {name}.dll loaded beside it by Wine's {loader} (Windows would not)")


def test_installer_uninstaller_and_zip(wine, apps, probe, standins, tmp_path):
    """The installer run from a Downloads folder with the DLLs that
    installers are known to load by name beside it, silently: files,
    Start-menu shortcut, the uninstaller registered for the user, the
    installed program; the uninstaller with them in its folder leaves none
    of them behind; the zip holds the program and its two texts."""
    names = "version uxtheme userenv dwmapi cryptbase propsys apphelp profapi textshaping comctl32".split()
    setup_dir = tmp_path / "Downloads-setup"
    setup_dir.mkdir()
    setup = shutil.copy(DIST / f"bruchrechner-{version()}-setup.exe", setup_dir)
    planted = standins.plant(setup_dir, names)
    # The trace relays only the calls that name a DLL in ANSI.
    wine.reg("add", r"HKCU\Software\Wine\Debug", "/v", "RelayInclude", "/d", "ntdll.RtlInitAnsiString", "/f")
    try:
        run_planted(wine, probe, "the installer", setup_dir, planted, tmp_path / "setup.trace",
                    "wine", str(setup), "/S")
        user_dir = wine.path / "drive_c/users" / pwd.getpwuid(os.getuid()).pw_name
        installed = user_dir / "AppData/Local/Programs/Bruchrechner"
        shortcut = user_dir / "AppData/Roaming/Microsoft/Windows/Start Menu/Programs/Bruchrechner.lnk"
        key = r"HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\Bruchrechner"
        for name in ("bruchrechner.exe", "LICENSE.txt", "LIESMICH.txt", "uninstall.exe"):
            assert (installed / name).is_file(), f"the installer did not install {name}"
        assert (installed / "bruchrechner.exe").read_bytes() == EXE.read_bytes(), "the installed program differs"
        assert shortcut.is_file(), "no Start-menu shortcut"
        registered = wine.reg("query", key)
        for value in ("DisplayName    REG_SZ    Bruchrechner", f"DisplayVersion    REG_SZ    {version()}",
                      'UninstallString    REG_SZ    "C:\\users\\', "QuietUninstallString", "DisplayIcon"):
            assert value in registered, f"the uninstaller's registration lacks {value}"
        program = start_program(wine, apps, probe, installed / "bruchrechner.exe")
        probe.ok("closebox", "Form1")
        program.expect_exit("installed program")

        planted = standins.plant(installed, names)
        run_planted(wine, probe, "the uninstaller", installed, planted, tmp_path / "uninstall.trace",
                    "wine", str(installed / "uninstall.exe"), "/S")
    finally:
        wine.reg("delete", r"HKCU\Software\Wine\Debug", "/v", "RelayInclude", "/f", check=False)
    # What the uninstaller leaves is what was put beside it alone.
    left = [p.name for p in installed.iterdir()
            if p.name.lower().removesuffix(".dll").removesuffix(".loaded") not in names] if installed.exists() else []
    assert not left, f"the uninstall left {left}"
    assert not shortcut.exists(), "the uninstall left the shortcut"
    assert wine.tool("wine", "reg", "query", key, check=False).returncode != 0, "the uninstall left the registry key"

    archive = DIST / f"bruchrechner-{version()}-windows-x64.zip"
    with zipfile.ZipFile(archive) as z:
        assert sorted(z.namelist()) == ["Bruchrechner/", "Bruchrechner/LICENSE.txt", "Bruchrechner/LIESMICH.txt",
                                        "Bruchrechner/bruchrechner.exe"], f"the zip holds {z.namelist()}"
        assert z.read("Bruchrechner/bruchrechner.exe") == EXE.read_bytes(), "the zip's program differs"
