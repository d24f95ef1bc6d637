#!/usr/bin/env python3
"""The web build in a real browser: headless Chromium, a phone-sized view with touch.

Serves the page from the web build folder on 127.0.0.1, opens it at 360x640 with touch
emulation, waits for the boot to finish, changes a setting on the settings page by touch,
holds the on-screen gas button with one finger for 2 s, checks from the page's log that the
car moved and that the sound runs once the page was touched, reloads, and checks that the
save brought the car back where it was and the setting came back. Then: the W key, gas and
steer with two fingers, a gamepad through the Gamepad API, a rotation, a click that takes
the pointer for mouse look. Screenshots (boot
screen, driving, after the reload, landscape) go to --out.

Chromium is driven through its DevTools protocol over --remote-debugging-pipe (file
descriptors 3 and 4, messages end with a NUL byte), so nothing but Python is needed.

    tests/web/run.py --page-dir build-web [--out DIR] [--cores 0,1]

Exit code 0 when every check passed, 1 when one failed, 77 when there is no web build.
"""
import argparse
import functools
import http.server
import json
import math
import os
import re
import shutil
import subprocess
import sys
import tempfile
import threading
import time

GAS_BUTTON = (0.88, 0.72)  # the gas button's anchor, a fraction of the view
RIGHT_BUTTON = (0.25, 0.86)  # steer right
VIEW = (360, 640)
BOOT_LINE = "[boot] build finished"
DRIVE_RE = re.compile(r"\[drive\] frame=(\d+) pos=\(([-\d.e]+), ([-\d.e]+), ([-\d.e]+)\)"
                      r" speed=([-\d.e]+) heading=([-\d.e]+)")
SAVE_RE = re.compile(r"\[save\] loaded pos=\(([-\d.e]+), ([-\d.e]+), ([-\d.e]+)\)")
START_POS = (0.0, 40.0)  # x, z of a first run
# The settings page at 360x640: the gear that opens it, "steering sensitivity +", "done".
SETTINGS_GEAR = (0.933, 0.031)
SETTINGS_SENS_UP = (0.51, 0.29)
SETTINGS_DONE = (0.51, 0.972)
SET_SAVED_RE = re.compile(r"\[set\] saved .*sens=([-\d.e]+)")
SET_LOADED_RE = re.compile(r"\[set\] loaded .*sens=([-\d.e]+)")


class Cdp:
    """A DevTools protocol client over Chromium's debugging pipe."""

    def __init__(self, to_browser, from_browser):
        self._out = os.fdopen(to_browser, "wb", buffering=0)
        self._in = os.fdopen(from_browser, "rb", buffering=0)
        self._next_id = 0
        self._replies = {}
        self._cond = threading.Condition()
        self.console = []  # (seconds since start, text), in arrival order
        self.errors = []
        self.t0 = time.monotonic()
        self._reader = threading.Thread(target=self._read, daemon=True)
        self._reader.start()

    def _read(self):
        buf = b""
        while True:
            chunk = self._in.read(65536)
            if not chunk:
                with self._cond:
                    self._cond.notify_all()
                return
            buf += chunk
            while b"\0" in buf:
                msg, buf = buf.split(b"\0", 1)
                self._dispatch(json.loads(msg))

    def _dispatch(self, msg):
        with self._cond:
            if "id" in msg:
                self._replies[msg["id"]] = msg
            elif msg.get("method") == "Runtime.consoleAPICalled":
                args = msg["params"].get("args", [])
                text = " ".join(str(a.get("value", a.get("description", ""))) for a in args)
                self.console.append((time.monotonic() - self.t0, text))
            elif msg.get("method") == "Runtime.exceptionThrown":
                d = msg["params"]["exceptionDetails"]
                self.errors.append(d.get("exception", {}).get("description", d.get("text")))
            self._cond.notify_all()

    def call(self, method, params=None, session=None, timeout=60):
        with self._cond:
            self._next_id += 1
            mid = self._next_id
        msg = {"id": mid, "method": method, "params": params or {}}
        if session:
            msg["sessionId"] = session
        self._out.write(json.dumps(msg).encode() + b"\0")
        deadline = time.monotonic() + timeout
        with self._cond:
            while mid not in self._replies:
                left = deadline - time.monotonic()
                if left <= 0:
                    raise TimeoutError(method)
                self._cond.wait(left)
            reply = self._replies.pop(mid)
        if "error" in reply:
            raise RuntimeError(f"{method}: {reply['error']}")
        return reply.get("result", {})

    def wait_console(self, pattern, since_index, timeout):
        """The first console line at or after since_index that contains pattern, or None;
        None at once when the page threw (a dead page logs nothing more)."""
        deadline = time.monotonic() + timeout
        with self._cond:
            while True:
                for i in range(since_index, len(self.console)):
                    if pattern in self.console[i][1]:
                        return i
                if self.errors:
                    return None
                left = deadline - time.monotonic()
                if left <= 0:
                    return None
                self._cond.wait(min(left, 1.0))

    def lines(self, since_index=0):
        with self._cond:
            return [t for _, t in self.console[since_index:]]


def serve(directory):
    handler = functools.partial(http.server.SimpleHTTPRequestHandler, directory=directory)
    handler.extensions_map = dict(handler.func.extensions_map, **{".wasm": "application/wasm"})
    handler.func.log_message = lambda *a: None
    httpd = http.server.ThreadingHTTPServer(("127.0.0.1", 0), handler)
    threading.Thread(target=httpd.serve_forever, daemon=True).start()
    return httpd


def launch(profile, cores):
    browser = shutil.which("chromium") or shutil.which("chromium-browser")
    if not browser:
        return None, None
    cmd = [browser, "--headless=new", "--no-sandbox", "--use-angle=swiftshader",
           "--enable-unsafe-swiftshader", "--remote-debugging-pipe", "--no-first-run",
           "--no-default-browser-check", "--disable-background-timer-throttling",
           "--disable-renderer-backgrounding", "--disable-backgrounding-occluded-windows",
           f"--user-data-dir={profile}", f"--window-size={VIEW[0]},{VIEW[1]}", "about:blank"]
    if cores and shutil.which("taskset"):
        cmd = ["taskset", "-c", cores] + cmd
    to_r, to_w = os.pipe()
    from_r, from_w = os.pipe()

    def fds():
        # Out of the way first, so neither dup2 overwrites the other's source.
        a, b = os.dup(to_r), os.dup(from_w)
        a, b = os.dup2(a, 100), os.dup2(b, 101)
        os.dup2(100, 3)
        os.dup2(101, 4)

    proc = subprocess.Popen(cmd, preexec_fn=fds, pass_fds=(3, 4), stdin=subprocess.DEVNULL,
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    os.close(to_r)
    os.close(from_w)
    return proc, Cdp(to_w, from_r)


def last_drive(lines):
    for text in reversed(lines):
        m = DRIVE_RE.search(text)
        if m:
            return (int(m.group(1)), float(m.group(2)), float(m.group(4)), float(m.group(5)),
                    float(m.group(6)))
    return None


def screenshot(cdp, session, path):
    import base64
    data = cdp.call("Page.captureScreenshot", {"format": "png"}, session)["data"]
    with open(path, "wb") as f:
        f.write(base64.b64decode(data))


def frame_ms(cdp, session, seconds=3.0):
    """Mean time between the page's animation frames (the game draws one in each)."""
    js = ("new Promise(r => { let n = 0; const t0 = performance.now();"
          " function f() { n++; const t = performance.now() - t0;"
          f" if (t < {seconds * 1000}) requestAnimationFrame(f); else r(t / n); }}"
          " requestAnimationFrame(f); })")
    res = cdp.call("Runtime.evaluate", {"expression": js, "awaitPromise": True}, session,
                   timeout=seconds + 30)
    return res["result"]["value"]


def audio_state(cdp, session):
    """The state of SDL's Web Audio context ('suspended', 'running'), or None without one."""
    r = cdp.call("Runtime.evaluate",
                 {"expression": "Module.SDL2 && Module.SDL2.audioContext ?"
                                " Module.SDL2.audioContext.state : null",
                  "returnByValue": True}, session)
    return r["result"].get("value")


def audio_level(cdp, session, seconds=1.0):
    """The mean RMS level of what SDL's Web Audio node plays over some seconds, or None
    without one."""
    js = ("new Promise(r => { const c = Module.SDL2 && Module.SDL2.audioContext;"
          " const n = c && Module.SDL2.audio && Module.SDL2.audio.scriptProcessorNode;"
          " if (!n) { r(null); return; }"
          " const a = c.createAnalyser(); a.fftSize = 2048; n.connect(a);"
          " const buf = new Float32Array(a.fftSize); let sum = 0, k = 0;"
          " const iv = setInterval(() => { a.getFloatTimeDomainData(buf); let e = 0;"
          " for (const v of buf) e += v * v; sum += Math.sqrt(e / buf.length); k++; }, 100);"
          f" setTimeout(() => {{ clearInterval(iv); n.disconnect(a); r(k ? sum / k : 0); }},"
          f" {seconds * 1000}); }})")
    r = cdp.call("Runtime.evaluate", {"expression": js, "awaitPromise": True,
                                      "returnByValue": True}, session, timeout=seconds + 30)
    return r["result"].get("value")


def touch(cdp, session, kind, points):
    cdp.call("Input.dispatchTouchEvent", {"type": kind, "touchPoints": points}, session)


def tap(cdp, session, at):
    """One finger down and up at a fraction of the view, held long enough for a slow frame."""
    touch(cdp, session, "touchStart", [{"x": at[0] * VIEW[0], "y": at[1] * VIEW[1], "id": 1}])
    time.sleep(0.8)
    touch(cdp, session, "touchEnd", [])
    time.sleep(1.0)


def change_setting(cdp, session, check):
    """The settings page by touch: one step up of the steering sensitivity, then done; the
    settings file is written. Returns the sensitivity it saved, or None."""
    n0 = len(cdp.console)
    for at in (SETTINGS_GEAR, SETTINGS_SENS_UP, SETTINGS_DONE):
        tap(cdp, session, at)
    i = cdp.wait_console("[set] saved", n0, 30)
    m = SET_SAVED_RE.search(cdp.console[i][1]) if i is not None else None
    check("the settings page saves a change", m is not None and float(m.group(1)) != 1.0,
          cdp.console[i][1] if i is not None else "no '[set] saved' line")
    return m.group(1) if m else None


def drive_lines_after(cdp, since, timeout=60):
    cdp.wait_console("[drive]", since, timeout)
    return last_drive(cdp.lines())


def drive_at_rest(cdp, timeout=60):
    """The first drive line of a car that stands still (so that what moves it next is the
    input under test, not what the last one left rolling), or the last line seen."""
    deadline = time.monotonic() + timeout
    last = None
    while time.monotonic() < deadline:
        last = drive_lines_after(cdp, len(cdp.console), timeout=max(1.0, deadline - time.monotonic()))
        if last and abs(last[3]) < 0.3:
            break
    return last


def keyboard(cdp, session, check):
    """W held for 2 s drives the car, as on the desktop."""
    before = drive_at_rest(cdp)
    key = {"key": "w", "code": "KeyW", "windowsVirtualKeyCode": 87, "nativeVirtualKeyCode": 87}
    cdp.call("Input.dispatchKeyEvent", dict(key, type="keyDown", text="w"), session)
    time.sleep(2.0)
    cdp.call("Input.dispatchKeyEvent", dict(key, type="keyUp"), session)
    after = drive_lines_after(cdp, len(cdp.console))
    moved = math.hypot(after[1] - before[1], after[2] - before[2]) if before and after else 0.0
    check("the W key drives the car", moved > 1.0, f"{moved:.2f} m")


def two_fingers(cdp, session, check):
    """Gas and steer held together with two fingers turn the car."""
    before = drive_at_rest(cdp)
    pts = [{"x": GAS_BUTTON[0] * VIEW[0], "y": GAS_BUTTON[1] * VIEW[1], "id": 1},
           {"x": RIGHT_BUTTON[0] * VIEW[0], "y": RIGHT_BUTTON[1] * VIEW[1], "id": 2}]
    touch(cdp, session, "touchStart", pts)
    time.sleep(2.0)
    touch(cdp, session, "touchEnd", [])
    after = drive_lines_after(cdp, len(cdp.console))
    turned = abs(after[4] - before[4]) if before and after else 0.0
    check("two fingers: gas and steer at once", turned > 0.1,
          f"heading {before[4] if before else '?'} -> {after[4] if after else '?'}")


# A gamepad as the browser's Gamepad API shows one with the standard layout (the one SDL
# maps by default in a page): navigator.getGamepads() answers with it and the page hears it
# connect. Its timestamp moves on, as a real pad's does, so each sample counts as new.
FAKE_PAD_JS = """(function () {
  const pad = {id: 'Web Test Pad (STANDARD GAMEPAD)', index: 0, connected: true,
               mapping: 'standard', timestamp: performance.now(), axes: [0, 0, 0, 0],
               buttons: Array.from({length: 17}, () => ({pressed: false, touched: false, value: 0}))};
  window.orvTestPad = pad;
  navigator.getGamepads = () => [pad];
  setInterval(() => { pad.timestamp = performance.now(); }, 20);
  const ev = new Event('gamepadconnected');
  ev.gamepad = pad;
  window.dispatchEvent(ev);
})()"""


def pad_button(cdp, session, index, down):
    v = "true" if down else "false"
    js = (f"orvTestPad.buttons[{index}] = {{pressed: {v}, touched: {v}, value: {1 if down else 0}}};"
          " orvTestPad.timestamp = performance.now();")
    cdp.call("Runtime.evaluate", {"expression": js}, session)


def gamepad(cdp, session, check):
    """A pad through the Gamepad API: it connects, and its right trigger drives the car."""
    n0 = len(cdp.console)
    cdp.call("Runtime.evaluate", {"expression": FAKE_PAD_JS}, session)
    i = cdp.wait_console("[pad] connected", n0, 30)
    if not check("a gamepad connects through the Gamepad API", i is not None,
                 cdp.console[i][1] if i is not None else "no '[pad] connected' line"):
        return
    before = drive_at_rest(cdp)
    pad_button(cdp, session, 7, True)  # the right trigger in the standard layout
    time.sleep(2.0)
    pad_button(cdp, session, 7, False)
    after = drive_lines_after(cdp, len(cdp.console))
    moved = math.hypot(after[1] - before[1], after[2] - before[2]) if before and after else 0.0
    check("the gamepad's right trigger drives the car", moved > 1.0, f"{moved:.2f} m")


def mouse_look(cdp, session, check):
    """A click on the street (no control there) takes the pointer for mouse look: the page
    asks the browser for a pointer lock on the canvas."""
    def locked():
        r = cdp.call("Runtime.evaluate", {"expression": "String(document.pointerLockElement &&"
                                          " document.pointerLockElement.id)",
                                          "returnByValue": True}, session)
        return r["result"]["value"]
    before = locked()
    w, h = VIEW[1], VIEW[0]  # landscape by now
    for kind in ("mousePressed", "mouseReleased"):
        cdp.call("Input.dispatchMouseEvent", {"type": kind, "x": w * 0.5, "y": h * 0.3,
                                              "button": "left", "clickCount": 1}, session)
        time.sleep(1.0)
    after = None
    for _ in range(20):
        after = locked()
        if after == "canvas":
            break
        time.sleep(0.5)
    check("a click takes the pointer for mouse look", before == "null" and after == "canvas",
          f"pointer lock on {before} before the click, on {after} after it")


def rotate(cdp, session, check):
    """The page follows a rotation: the canvas takes the new size."""
    w, h = VIEW[1], VIEW[0]
    cdp.call("Emulation.setDeviceMetricsOverride",
             {"width": w, "height": h, "deviceScaleFactor": 1, "mobile": True,
              "screenOrientation": {"type": "landscapePrimary", "angle": 90}}, session)
    got = None
    for _ in range(60):
        time.sleep(0.5)
        r = cdp.call("Runtime.evaluate", {"expression": "[Module.canvas.width, Module.canvas.height]",
                                          "returnByValue": True}, session)
        got = r["result"]["value"]
        if got == [w, h]:
            break
    check("the page follows a rotation", got == [w, h], f"canvas {got}, view {w}x{h}")
    time.sleep(2.0)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--page-dir", required=True)
    ap.add_argument("--out", default=None, help="folder for the screenshots")
    ap.add_argument("--cores", default="0,1", help="CPUs for the browser (taskset), '' for all")
    ap.add_argument("--boot-timeout", type=float, default=240.0)
    args = ap.parse_args()

    page = os.path.join(args.page_dir, "orvandel.html")
    if not os.path.isfile(page):
        print(f"SKIPPED: no web build at {page} (tools/web builds it)")
        return 77
    out = args.out or tempfile.mkdtemp(prefix="orv-web-shots-")
    os.makedirs(out, exist_ok=True)
    profile = tempfile.mkdtemp(prefix="orv-web-profile-")
    httpd = serve(args.page_dir)
    url = f"http://127.0.0.1:{httpd.server_address[1]}/orvandel.html"
    proc, cdp = launch(profile, args.cores)
    if not proc:
        print("SKIPPED: chromium is not installed (tools/setup --web installs it)")
        return 77

    passed, failed = [], []

    def check(name, ok, detail):
        (passed if ok else failed).append(name)
        print(f"{'ok  ' if ok else 'FAIL'} {name}: {detail}")
        return ok

    try:
        targets = cdp.call("Target.getTargets")["targetInfos"]
        target = next(t["targetId"] for t in targets if t["type"] == "page")
        session = cdp.call("Target.attachToTarget", {"targetId": target, "flatten": True})["sessionId"]
        for m in ("Runtime.enable", "Page.enable"):
            cdp.call(m, {}, session)
        cdp.call("Emulation.setDeviceMetricsOverride",
                 {"width": VIEW[0], "height": VIEW[1], "deviceScaleFactor": 1, "mobile": True},
                 session)
        cdp.call("Emulation.setTouchEmulationEnabled", {"enabled": True, "maxTouchPoints": 5},
                 session)

        # First visit: no save in this fresh profile.
        t_nav = time.monotonic()
        cdp.call("Page.navigate", {"url": url}, session)
        # The boot screen, its Arabic texts among them, while the world builds.
        if cdp.wait_console("[veh]", 0, args.boot_timeout) is not None:
            screenshot(cdp, session, os.path.join(out, "web_boot.png"))
        i_boot = cdp.wait_console(BOOT_LINE, 0, args.boot_timeout)
        if not check("boot finished", i_boot is not None,
                     f"{cdp.console[i_boot][0] - (t_nav - cdp.t0):.1f} s after navigating"
                     if i_boot is not None else
                     f"no '{BOOT_LINE}' in {args.boot_timeout:.0f} s; page errors: "
                     + ("; ".join(map(str, cdp.errors)) or "none")):
            return 1
        load_s = cdp.console[i_boot][0] - (t_nav - cdp.t0)
        first = cdp.lines()
        check("first visit has no save", not any(SAVE_RE.search(t) for t in first),
              "no '[save] loaded' line")

        audio_before = audio_state(cdp, session)
        sens = change_setting(cdp, session, check)
        ms = frame_ms(cdp, session)
        print(f"web: street frame time {ms:.1f} ms ({1000 / ms:.1f} frames per second)")
        before = last_drive(cdp.lines())
        if not check("drive log before the touch", before is not None,
                     f"{before}" if before else "no [drive] line"):
            return 1

        gx, gy = GAS_BUTTON[0] * VIEW[0], GAS_BUTTON[1] * VIEW[1]
        finger = [{"x": gx, "y": gy, "id": 1, "radiusX": 8, "radiusY": 8, "force": 1}]
        n_before = len(cdp.console)
        touch(cdp, session, "touchStart", finger)
        time.sleep(2.0)
        touch(cdp, session, "touchEnd", [])
        # The drive log comes every 20th frame, which a software renderer can take seconds
        # to draw: wait for the first line after the touch ended.
        n_end = len(cdp.console)
        cdp.wait_console("[drive]", n_end, 60)
        held = [d for d in (last_drive([t]) for t in cdp.lines(n_before)) if d]
        after = last_drive(cdp.lines())
        top_speed = max((abs(d[3]) for d in held), default=0.0)
        moved = math.hypot(after[1] - before[1], after[2] - before[2]) if after else 0.0
        check("the gas button drives the car", moved > 1.0 and top_speed > 0.5,
              f"from ({before[1]:.2f}, {before[2]:.2f}) to ({after[1]:.2f}, {after[2]:.2f}), "
              f"{moved:.2f} m, top speed {top_speed:.2f} m/s over {len(held)} drive lines"
              if after else "no drive line after the touch")
        screenshot(cdp, session, os.path.join(out, "web_drive.png"))
        # Browsers keep a page silent until it is touched; the touch lets the sound out.
        audio_after = audio_state(cdp, session)
        level = audio_level(cdp, session) if audio_after == "running" else None
        check("the sound plays once the page was touched",
              audio_after == "running" and level is not None and level > 1e-3,
              f"Web Audio {audio_before} before the first touch, {audio_after} after the touches,"
              f" level {level if level is None else f'{level:.4f}'} RMS")

        # The car may still be rolling: the save is written when the page is left, so the
        # place to compare with is the last one logged before the reload.
        left_at = last_drive(cdp.lines())
        n_reload = len(cdp.console)
        cdp.call("Page.reload", {}, session)
        # The save is read before the boot finishes: once it has, the line is there or
        # there is none.
        i_boot2 = cdp.wait_console(BOOT_LINE, n_reload, args.boot_timeout)
        saves = [SAVE_RE.search(t) for t in cdp.lines(n_reload)]
        saves = [m for m in saves if m]
        m = saves[0] if saves else None
        if m and left_at:
            sx, sz = float(m.group(1)), float(m.group(3))
            off = math.hypot(sx - left_at[1], sz - left_at[2])
            from_start = math.hypot(sx - START_POS[0], sz - START_POS[1])
            # The last drive line is up to 20 frames old: allow for what it rolled since.
            slack = 0.5 + abs(left_at[3]) * 20 * ms / 1000.0
            # Rolling on only goes forward (the heading did not change): never behind the log.
            hx, hz = math.sin(left_at[4]), math.cos(left_at[4])
            ahead = (sx - left_at[1]) * hx + (sz - left_at[2]) * hz
            check("the saved place comes back after a reload",
                  off <= slack and ahead >= -0.05 and from_start > 1.0,
                  f"saved ({sx:.2f}, {sz:.2f}), last logged ({left_at[1]:.2f}, {left_at[2]:.2f}),"
                  f" {ahead:.2f} m ahead of it (allowed up to {slack:.2f}),"
                  f" {from_start:.2f} m from the start")
        else:
            check("the saved place comes back after a reload", False,
                  "no '[save] loaded pos=' line after the reload")
        loaded = [SET_LOADED_RE.search(t) for t in cdp.lines(n_reload)]
        loaded = [m.group(1) for m in loaded if m]
        check("the changed setting comes back after a reload", sens is not None and loaded == [sens],
              f"saved sens={sens}, loaded {loaded or 'nothing'}")
        if check("boot finished after the reload", i_boot2 is not None, "second visit"):
            time.sleep(1.0)
            screenshot(cdp, session, os.path.join(out, "web_reload.png"))
            keyboard(cdp, session, check)
            # Straight on first: the turn may leave the car against a facade.
            gamepad(cdp, session, check)
            two_fingers(cdp, session, check)
            rotate(cdp, session, check)
            screenshot(cdp, session, os.path.join(out, "web_landscape.png"))
            mouse_look(cdp, session, check)
        check("no script errors", not cdp.errors, "; ".join(map(str, cdp.errors)) or "none")
        print(f"web: load to the street {load_s:.1f} s; screenshots in {out}")
    except Exception as e:  # a protocol failure is a failed test, with its reason
        check("browser session", False, repr(e))
    finally:
        try:
            cdp.call("Browser.close", {}, timeout=10)
        except Exception:
            pass
        try:
            proc.wait(timeout=15)
        except subprocess.TimeoutExpired:
            proc.kill()
        httpd.shutdown()
        shutil.rmtree(profile, ignore_errors=True)
        if failed or os.environ.get("ORV_WEB_LOG"):
            print("--- page log ---")
            for t in cdp.lines():
                print(t)
    print(f"web: {len(passed)} passed, {len(failed)} failed")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
