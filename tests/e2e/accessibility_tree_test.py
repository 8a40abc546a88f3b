#!/usr/bin/python3
# SPDX-License-Identifier: MIT
# The main window as a screen reader meets it: the real program on a virtual display, with the
# accessibility bus of a D-Bus session of its own, read through AT-SPI as a screen reader reads
# it (pyatspi). Every control on show has a Chinese name, the mode selector says what it is for,
# the hidden list boxes are not there, a focus change (Tab in and out, a click) is announced
# before the text change it brings to the search box, and the first Down in a list of results
# puts the reader on row 0.
#
# Usage: accessibility_tree_test.py BUILD_DIR SOURCE_DIR
# Exits 77 (skipped) when Xvfb, xdotool, dbus-run-session or pyatspi is missing.

import importlib.util
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time

SKIPPED = 77
SEARCH_TEXT = "100"
RECORDS = 300  # titles 测试标题1000 to 测试标题1299; "100" is in ten of them


def skip(why):
    print(f"[  SKIPPED ] {why}")
    sys.exit(SKIPPED)


class Failure(Exception):
    pass


def has_chinese(text):
    return any("\u4e00" <= c <= "\u9fff" for c in text or "")


# ---- the outer run: a virtual display and a D-Bus session around the inner one


def outer(build, source):
    for tool in ("Xvfb", "xdotool", "dbus-run-session"):
        if not shutil.which(tool):
            skip(f"{tool} is not installed")
    if importlib.util.find_spec("pyatspi") is None:
        skip("python3-pyatspi is not installed")
    work = tempfile.mkdtemp(prefix="qingsuo-a11y-")
    runtime = os.path.join(work, "runtime")
    os.mkdir(runtime, 0o700)
    number_file = os.path.join(work, "display")
    script = os.path.join(source, "scripts", "virtual-display.sh")
    # The server ./run starts, with the same options; it writes its display number once it
    # accepts connections.
    xvfb = subprocess.Popen(
        ["sh", "-c", '. "$0" && virtual_display_server 3>"$1"', script, number_file],
        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, start_new_session=True)
    try:
        number = ""
        end = time.monotonic() + 20
        while time.monotonic() < end and xvfb.poll() is None:
            with open(number_file, "a+") as f:
                f.seek(0)
                number = f.read()
            if number.endswith("\n"):
                break
            time.sleep(0.025)
        if not number.strip():
            print("FAILED: no virtual display could be started")
            return 1
        env = dict(os.environ, DISPLAY=":" + number.strip(), XDG_RUNTIME_DIR=runtime)
        # Everything a desktop session would bring on: the screen reader's bus is started on
        # demand through the session bus, as on a desktop.
        env.pop("DBUS_SESSION_BUS_ADDRESS", None)
        env.pop("AT_SPI_BUS_ADDRESS", None)
        inner_run = subprocess.run(
            ["dbus-run-session", "--", sys.executable, os.path.abspath(__file__), "--inner", build, work],
            env=env)
        return inner_run.returncode
    finally:
        os.killpg(xvfb.pid, signal.SIGTERM)
        xvfb.wait()
        shutil.rmtree(work, ignore_errors=True)


# ---- the inner run, inside the D-Bus session


def gbk(text):
    return text.encode("gbk")


def write_catalogue(build, folder):
    """key.ini and the three sealed parts of RECORDS titles, in the records' own format."""
    os.makedirs(folder)
    plain = os.path.join(folder, "plain")
    records = b"".join(
        gbk(f"/名字测试标题{k} 青梭样本名字//番号QS-{k}番号//图片http://127.0.0.1/QS-{k}.jpg图片/\r\n")
        for k in range(1000, 1000 + RECORDS))
    third = len(records) // 3
    parts = {"key.ini": gbk("关键词\r\n高级查找\r\n"), "1.ini": records[:third],
             "2.ini": records[third:2 * third], "3.ini": records[2 * third:]}
    for name, text in parts.items():
        with open(plain, "wb") as f:
            f.write(text)
        subprocess.run([os.path.join(build, "qingsuo-datafile"), "encrypt", plain, os.path.join(folder, name)],
                       check=True)
    os.remove(plain)


class Session:
    """The program and its services, and the reader's view of it."""

    def __init__(self, build, work):
        import pyatspi
        from gi.repository import GLib
        self.pyatspi = pyatspi
        self.GLib = GLib
        self.build = build
        self.work = work
        self.events = []  # (type, detail1, role, name, source), in the order the bus delivered them
        self.processes = []
        # Wake the loop now and then, so a wait also notices what is not an event.
        GLib.timeout_add(20, lambda: True)
        # Listening before the program starts: Qt reads at its start which events are wanted.
        pyatspi.Registry.registerEventListener(self.heard, "object:state-changed:focused",
                                               "object:text-changed")

    def heard(self, event):
        try:
            role, name = event.source.getRole(), event.source.name
        except Exception:  # the object went while the event travelled
            role, name = None, None
        self.events.append((event.type, event.detail1, role, name, event.source))

    def log(self):
        out = []
        for name in ("program.log", "services.log"):
            path = os.path.join(self.work, name)
            if os.path.exists(path):
                with open(path, errors="replace") as f:
                    out.append(f"--- {name}:\n" + "".join(f.readlines()[-30:]))
        return "\n".join(out)

    def wait(self, done, what, limit=60):
        """Runs the bus until done() holds; `limit` only keeps a broken run from hanging."""
        context = self.GLib.MainContext.default()
        end = time.monotonic() + limit
        while True:
            result = done()
            if result:
                return result
            if time.monotonic() > end:
                raise Failure(f"never: {what}")
            for process in self.processes:
                if process.poll() is not None:
                    raise Failure(f"{process.args[0]} ended ({process.returncode}) while waiting for: {what}")
            context.iteration(True)

    def start(self):
        catalogue = os.path.join(self.work, "catalogue")
        write_catalogue(self.build, catalogue)
        ready = os.path.join(self.work, "ready")
        services = subprocess.Popen(
            [os.path.join(self.build, "qingsuo-services"), "--catalogue", catalogue, "--update-port", "0",
             "--share-port", "0", "--torrent-port", "0", "--ca-out", os.path.join(self.work, "ca.pem"),
             "--ready-file", ready],
            stdout=open(os.path.join(self.work, "services.log"), "w"), stderr=subprocess.STDOUT)
        self.processes.append(services)
        self.wait(lambda: os.path.exists(ready) and os.path.getsize(ready) > 0, "the services are ready", 20)
        with open(ready) as f:
            hosts = dict(re.findall(r"(\w+)=(\S+)", f.read()))
        # The program as a person has it after an earlier start: the catalogue in place.
        program = os.path.join(self.work, "program")
        os.makedirs(os.path.join(program, "res"))
        shutil.copy(os.path.join(self.build, "qingsuo"), program)
        for name in ("key.ini", "1.ini", "2.ini", "3.ini"):
            shutil.copy(os.path.join(catalogue, name), os.path.join(program, "res"))
        env = dict(os.environ, QINGSUO_UPDATE_HOST=hosts["update"], QINGSUO_SHARE_HOST=hosts["share"],
                   QINGSUO_TORRENT_HOST=hosts["torrent"], QINGSUO_CA_FILE=os.path.join(self.work, "ca.pem"),
                   QT_QPA_PLATFORM="xcb", QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1",
                   QT_LOGGING_RULES="qingsuo.catalogue=true")
        self.program = subprocess.Popen([os.path.join(program, "qingsuo")], env=env,
                                        stdout=open(os.path.join(self.work, "program.log"), "w"),
                                        stderr=subprocess.STDOUT)
        self.processes.append(self.program)

    def catalogue_loaded(self):
        """Whether the program has said its whole catalogue is in place (qingsuo.catalogue)."""
        with open(os.path.join(self.work, "program.log"), errors="replace") as f:
            return "catalogue loaded: " in f.read()

    def stop(self):
        for process in reversed(self.processes):
            if process.poll() is None:
                process.terminate()
                try:
                    process.wait(10)
                except subprocess.TimeoutExpired:
                    process.kill()
                    process.wait()

    # ---- the tree

    def frame(self):
        """The main window's frame once the program has presented its controls."""
        desktop = self.pyatspi.Registry.getDesktop(0)
        for app in desktop:
            if app is None:
                continue
            for window in app:
                if window is not None and window.name == "青梭" and window.childCount > 0:
                    return window
        return None

    def walk(self, node, depth=0, inside_table=False):
        """Every object under node with its depth; the cells of tables are rows of data, not
        controls, and are left out."""
        yield node, depth
        if node.getRole() in (self.pyatspi.ROLE_TABLE, self.pyatspi.ROLE_TREE_TABLE):
            return
        for child in node:
            if child is not None:
                yield from self.walk(child, depth + 1)

    def find(self, root, role, name=None):
        for node, _ in self.walk(root):
            if node.getRole() == role and (name is None or node.name == name):
                return node
        return None

    # ---- the keyboard

    def xdotool(self, *args):
        return subprocess.run(["xdotool", *args], capture_output=True, text=True).stdout.strip()

    def keys(self, *names):
        self.xdotool("key", "--delay", "80", *names)

    def focused(self, node):
        return node.getState().contains(self.pyatspi.STATE_FOCUSED)

    def caption(self):
        return self.xdotool("getwindowname", self.window)


def check_tree(s, frame):
    """Every control on show has a Chinese name; the selector tells its purpose; no list box."""
    p = s.pyatspi
    controls = {p.ROLE_PUSH_BUTTON, p.ROLE_TOGGLE_BUTTON, p.ROLE_COMBO_BOX, p.ROLE_TEXT, p.ROLE_ENTRY,
                p.ROLE_TABLE, p.ROLE_TREE_TABLE, p.ROLE_LIST, p.ROLE_LIST_BOX, p.ROLE_PAGE_TAB,
                p.ROLE_CHECK_BOX, p.ROLE_RADIO_BUTTON, p.ROLE_MENU_ITEM, p.ROLE_SPIN_BUTTON, p.ROLE_SLIDER,
                p.ROLE_SCROLL_BAR, p.ROLE_FRAME}
    failures = []
    seen = []
    for node, depth in s.walk(frame):
        role = node.getRole()
        state = node.getState()
        showing = state.contains(p.STATE_SHOWING)
        seen.append(f"{'  ' * depth}{node.getRoleName()} {node.name!r} {node.description!r}"
                    f"{'' if showing else ' (not on show)'}")
        if role in controls and showing and not has_chinese(node.name):
            failures.append(f"a {node.getRoleName()} on show without a Chinese name: {node.name!r}")
        # Lists belong to the selector's drop-down alone.
        if role in (p.ROLE_LIST, p.ROLE_LIST_BOX):
            parent = node.parent
            if parent is None or parent.getRole() != p.ROLE_COMBO_BOX:
                failures.append(f"a list outside the selector: {node.name!r} under {parent and parent.getRoleName()}")
    tree = "\n".join(seen)
    print(tree)

    selector = s.find(frame, p.ROLE_COMBO_BOX)
    if selector is None:
        failures.append("no combo box")
    else:
        labels = [target.name for relation in selector.getRelationSet()
                  if relation.getRelationType() == p.RELATION_LABELLED_BY
                  for target in (relation.getTarget(i) for i in range(relation.getNTargets()))]
        print(f"selector: name {selector.name!r}, description {selector.description!r}, labelled by {labels}")
        if selector.name != "关键词":
            failures.append(f"the selector reads {selector.name!r}, not its current mode 关键词")
        if "搜索方式" not in [selector.description] + labels:
            failures.append("the selector's purpose 搜索方式 is neither its description nor its label")
    # The two lists of results are there, named by their headers.
    for name in ("搜索结果", "文件列表"):
        if s.find(frame, p.ROLE_TABLE, name) is None:
            failures.append(f"no table {name}")
    return failures


def focus_then_text(s, box, other, what):
    """Events from the last key on: the focus reaches `other` (the box itself, or where the focus
    went from it) before the box's text changes. Waits until both have been heard."""

    def index(match):
        return next((i for i, e in enumerate(s.events) if match(e)), None)

    def focus(e):
        return e[0] == "object:state-changed:focused" and e[1] == 1 and e[4] == other

    def text(e):
        return e[0].startswith("object:text-changed") and e[4] == box

    s.wait(lambda: index(focus) is not None and index(text) is not None,
           f"{what}: the focus on {other.name!r} and the text change of the search box")
    heard = [f"{e[0]} {e[1]} {e[3]!r}" for e in s.events]
    print(f"{what}: {heard}")
    if index(focus) > index(text):
        return [f"{what}: the text changed before the focus was announced"]
    return []


def inner(build, work):
    s = Session(build, work)
    p = s.pyatspi
    try:
        s.start()
        frame = s.wait(s.frame, "the main window on the accessibility bus", 60)
        s.window = s.wait(lambda: s.xdotool("search", "--name", "^青梭$").split("\n")[0], "the window on the display")
        failures = check_tree(s, frame)

        # The desktop gives the new window the keyboard; the selector has the focus in it.
        selector = s.find(frame, p.ROLE_COMBO_BOX)
        box = s.find(frame, p.ROLE_TEXT, "搜索内容")
        results = s.find(frame, p.ROLE_TABLE, "搜索结果")
        if box is None:
            raise Failure("no text box named 搜索内容")

        def window_has_keyboard():
            s.xdotool("windowfocus", s.window)
            return s.focused(selector)
        s.wait(window_has_keyboard, "the selector has the keyboard")

        # Tab into the box: the focus is announced, then the placeholder goes.
        s.events.clear()
        s.keys("Tab")
        failures += focus_then_text(s, box, box, "Tab into the search box")
        # Tab out of the emptied box: the focus is announced on the list, then the placeholder
        # comes back.
        s.events.clear()
        s.keys("Tab")
        failures += focus_then_text(s, box, results, "Tab out of the empty search box")

        # A click into the box: the same order as from the keyboard.
        s.events.clear()
        x, y, width, height = box.queryComponent().getExtents(p.DESKTOP_COORDS)
        s.xdotool("mousemove", str(x + width // 2), str(y + height // 2), "click", "1")
        failures += focus_then_text(s, box, box, "a click into the search box")

        # A search from there, once the program says its catalogue is in place.
        s.wait(s.catalogue_loaded, "the catalogue loaded")
        s.xdotool("type", "--delay", "30", SEARCH_TEXT)
        expected = sum(SEARCH_TEXT in str(k) for k in range(1000, 1000 + RECORDS))
        done = f"【青梭】搜索完毕，共搜索到{expected}条结果。"
        s.keys("Return")
        s.wait(lambda: s.caption().startswith("【青梭】搜索完毕"), "the search is done")
        if s.caption() != done:
            raise Failure(f"the search ended with the caption {s.caption()!r}")

        # Into the list; once the reader is there, Down twice: the first puts it on row 0, the
        # second on row 1, and hearing the second bounds the wait for the first.
        s.events.clear()
        s.keys("Tab")
        s.wait(lambda: any(e[0] == "object:state-changed:focused" and e[1] == 1 and e[4] == results
                           for e in s.events), "the focus on the result list")
        table = results.queryTable()
        first = table.getAccessibleAt(0, 0).name
        if first != "测试标题1000 青梭样本":
            raise Failure(f"row 0 reads {first!r}")
        s.events.clear()
        s.keys("Down", "Down")

        def rows_heard():
            return [(table.getRowAtIndex(e[4].getIndexInParent()), e[3]) for e in s.events
                    if e[0] == "object:state-changed:focused" and e[1] == 1 and e[2] == p.ROLE_TABLE_CELL]

        s.wait(lambda: (1, "测试标题1001 青梭样本") in rows_heard(), "the second Down on row 1")
        print(f"Down Down: the reader was put on {rows_heard()}")
        if rows_heard()[0] != (0, first):
            failures.append(f"the first Down did not put the reader on row 0 ({first!r})")
        if failures:
            raise Failure("\n".join(failures))
    except Failure as failure:
        print(f"FAILED: {failure}\n{s.log()}")
        return 1
    finally:
        s.stop()
    # In a sanitizer build a fault the program survived still shows in its output.
    with open(os.path.join(work, "program.log"), errors="replace") as f:
        output = f.read()
    if "runtime error:" in output or "ERROR: AddressSanitizer" in output:
        print(f"FAILED: a sanitizer report\n{output}")
        return 1
    print("the accessibility tree and its events are as a screen reader needs them")
    return 0


if __name__ == "__main__":
    if len(sys.argv) == 4 and sys.argv[1] == "--inner":
        sys.exit(inner(sys.argv[2], sys.argv[3]))
    if len(sys.argv) != 3:
        print("usage: accessibility_tree_test.py BUILD_DIR SOURCE_DIR")
        sys.exit(2)
    sys.exit(outer(os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])))
