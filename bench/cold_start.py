#!/usr/bin/env python3
"""The program's start and its idle cost, each beside an empty Qt Widgets window; run on demand (not in CI).

As a user's desktop starts it: on a display server of its own (Xvfb, xcb, 1920 × 1080), inside a session bus
of its own (dbus-run-session) with an unlocked keyring (gnome-keyring-daemon) that the program's secure store
really reads. It starts the local service with the demo salon on the port the build's program calls
(TAVIMO_API_BASE_URL in the build's CMakeCache.txt) and, in turns (empty window, sign-in, empty window, shell,
…) so the machine's noise falls on all alike, three programs of the same window size with the same
environment and a settings folder of their own (bench/start_host.cpp, bench/empty_window.cpp,
bench/start_probe.h):

  start to on screen     process start → the moment the display server shows the empty window / the sign-in
                         form, down to its "Sign in" button (nothing in the keychain) / the shell's side bar
                         with its destinations (a session in the keychain, so the start reads it, refreshes
                         it, reads the user and opens the salon; the page inside may fill after): the probe
                         reads the window's pixels back from the X server and compares them with what the
                         widget draws; median and min–max; goals ×1.3 (sign-in) and ×1.5 (shell)
                         and, for the program, its first frame on the way there (the screen itself when the
                         keychain has answered by then, else the window's frame around a page still empty);
                         and, for what it is worth, the floor any window with text stands on: the empty window with one
                         line of text (the system's font list read, a font loaded, a line shaped); and the floor
                         under the sign-in: its first frame's content (the program's fonts, every text of that
                         frame in its size and weight, a gradient backdrop, two inputs and a button) in plain Qt
                         widgets, without the program (bench/sign_in_floor.cpp)
  memory after start     RSS and PSS once they settle after that paint, median    goal ×2
                         (and USS, the pages the process alone holds, which does not move with how many
                         other programs share Qt's libraries, as the empty window's PSS does)
  libraries              the shared objects mapped at the painted sign-in and the painted empty window
  idle with the queue    the owner's shell on the live queue: CPU time over --idle s, the queue's polls in
                         it, the paint events (and those within 1 s after a poll that found nothing new: goal
                         0; a paint just after the screen's clock check, which repaints a served card's new
                         minute, is the clock's), beside the empty window's CPU over the same time

The file cache is warm (one unmeasured start of each first). --offscreen measures the same under Qt's
offscreen platform instead (no display server; the keyring stays), a second figure, not the user's.

  bench/cold_start.py [--server build/bin/tavimo_devserver] [--runs 11] [--idle 60] [--offscreen] [--quick]
"""

import argparse
import json
import os
import re
import shutil
import socket
import statistics
import subprocess
import sys
import tempfile
import threading
import time
import queue as queues

from _common import call, sign_in, start, stop

SESSION_KEY = "tavimo.manager.session"  # where the program's Session keeps the sign-in
SIZE = "1440x900"                       # the host's window on a 1920 × 1080 display
SERVICE = "Tavimo Manager"              # the program's keychain service: the shell's session lives there
EMPTY_SERVICE = "Tavimo Manager, nothing stored"  # the sign-in's start finds no session under it
KEYRING_PASSWORD = "bench-keyring"
QUEUE_CLOCK_MS = 30000  # the live queue's check of its served cards against the clock (QueueScreen)
CLOCK_PAINT_MS = 250    # how soon after that check its repaint comes (a turn or two: a few ms)


class Program:
    """One started program of the bench: its stdout read line by line on a thread, commands on its stdin."""

    def __init__(self, command, env, stdin_line=None):
        self.started = time.monotonic() * 1000
        self.proc = subprocess.Popen(command, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                     stderr=subprocess.PIPE, text=True, env=env, bufsize=1)
        self.lines = queues.Queue()
        self.errors = []
        threading.Thread(target=self._read, args=(self.proc.stdout, self.lines.put), daemon=True).start()
        threading.Thread(target=self._read, args=(self.proc.stderr, self.errors.append), daemon=True).start()
        if stdin_line is not None:
            self.send(stdin_line)

    @staticmethod
    def _read(stream, put):
        for line in stream:
            put(line.rstrip("\n"))

    def send(self, line):
        self.proc.stdin.write(line + "\n")
        self.proc.stdin.flush()

    def expect(self, word, timeout=60):
        """The words of the next line starting with `word`; fails with what the program said otherwise."""
        deadline = time.monotonic() + timeout
        while True:
            left = deadline - time.monotonic()
            try:
                line = self.lines.get(timeout=max(0.01, left))
            except queues.Empty:
                line = None
            if line is not None and line.split(" ", 1)[0] == word:
                return line.split()
            if line is not None and line.startswith("unseen "):
                raise SystemExit(f"{' '.join(self.proc.args[:1])}: the display never showed {line.split()[1]} "
                                 "as the program drew it")
            if line is None and (left <= 0 or self.proc.poll() is not None):
                tail = "\n".join(self.errors[-15:])
                raise SystemExit(f"{' '.join(self.proc.args[:1])}: no '{word}' line "
                                 f"(exit {self.proc.poll()}); it wrote:\n{tail}")

    def painted_ms(self):
        """ms from the process's start to the end of the next watched paint, and the window's size."""
        words = self.expect("painted")
        return float(words[1]) - self.started, words[2]

    def run_ms(self):
        """ms the process's threads have run on a CPU so far (the scheduler's own count, in ns): unlike the
        time to the paint, it hardly moves with what else the machine is doing."""
        total = 0
        for task in os.listdir(f"/proc/{self.proc.pid}/task"):
            try:
                with open(f"/proc/{self.proc.pid}/task/{task}/schedstat") as stat:
                    total += int(stat.read().split()[0])
            except (OSError, ValueError, IndexError):
                pass  # a thread that ended in between
        return total / 1e6

    def cpu_ms(self):
        with open(f"/proc/{self.proc.pid}/stat") as stat:
            fields = stat.read().rsplit(")", 1)[1].split()
        return (int(fields[11]) + int(fields[12])) * 1000 / os.sysconf("SC_CLK_TCK")

    def memory_kb(self):
        """(RSS, PSS, USS) in kB once RSS has stayed within 1 % for a second and a half (at most 6 s): the
        program gives back the heap its start freed a second after its first page, so half a second of calm
        read it before its start was over. USS, the pages this process alone holds, does not move with how
        many other processes share the libraries, as PSS does (a busy machine with many Qt programs shrinks
        the empty window's PSS most)."""
        same, last = 0, None
        for _ in range(60):
            rss = self._field(f"/proc/{self.proc.pid}/status", "VmRSS")
            same = same + 1 if last and abs(rss - last) <= last * 0.01 else 0
            last = rss
            if same >= 15:
                break
            time.sleep(0.1)
        rollup = f"/proc/{self.proc.pid}/smaps_rollup"
        private = self._field(rollup, "Private_Clean") + self._field(rollup, "Private_Dirty")
        return last, self._field(rollup, "Pss"), private

    def libraries(self):
        """The shared objects the process has mapped now (their paths)."""
        found = set()
        with open(f"/proc/{self.proc.pid}/maps") as maps:
            for line in maps:
                path = line.split(None, 5)[5].strip() if len(line.split(None, 5)) == 6 else ""
                if ".so" in os.path.basename(path):
                    found.add(path)
        return found

    @staticmethod
    def _field(path, key):
        with open(path) as text:
            for line in text:
                if line.startswith(key + ":"):
                    return int(line.split()[1])
        return 0

    def close(self):
        if self.proc.poll() is None:
            try:
                self.send("quit")
                self.proc.wait(timeout=5)
            except (OSError, subprocess.TimeoutExpired):
                self.proc.kill()
                self.proc.wait()


def in_session_bus():
    """Runs this bench again inside a session bus of its own (the keyring registers on it); None when this
    already is that run."""
    if os.environ.get("TAVIMO_BENCH_SESSION"):
        return None
    if not shutil.which("dbus-run-session"):
        raise SystemExit("dbus-run-session is not installed (scripts/setup installs dbus)")
    return subprocess.call(["dbus-run-session", "--", sys.executable, *sys.argv],
                           env=dict(os.environ, TAVIMO_BENCH_SESSION="1"))


class Desktop:
    """What a user's desktop gives the program, inside the bench's session bus: an unlocked keyring and,
    unless offscreen, a display server. `env` is what the programs need to reach them."""

    def __init__(self, folder, offscreen):
        self.folder, self.offscreen = folder, offscreen
        self.processes = []
        self.env = {}

    def __enter__(self):
        for tool in ("gnome-keyring-daemon",) + (() if self.offscreen else ("Xvfb",)):
            if not shutil.which(tool):
                raise SystemExit(f"{tool} is not installed (scripts/setup installs it)")
        runtime = os.path.join(self.folder, "runtime")
        os.makedirs(runtime, mode=0o700)
        keyring_env = dict(os.environ, XDG_RUNTIME_DIR=runtime, XDG_DATA_HOME=os.path.join(self.folder, "keyring"))
        keyring = subprocess.Popen(["gnome-keyring-daemon", "--foreground", "--unlock", "--components=secrets"],
                                   stdin=subprocess.PIPE, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                                   env=keyring_env)
        self.processes.append(keyring)
        keyring.stdin.write(KEYRING_PASSWORD.encode())
        keyring.stdin.close()
        self._wait_for_secrets()
        self.env["XDG_RUNTIME_DIR"] = runtime
        if self.offscreen:
            self.env["QT_QPA_PLATFORM"] = "offscreen"
            return self
        read_end, write_end = os.pipe()
        server = subprocess.Popen(["Xvfb", "-displayfd", str(write_end), "-screen", "0", "1920x1080x24",
                                   "-nolisten", "tcp"], pass_fds=(write_end,), stdout=subprocess.DEVNULL,
                                  stderr=subprocess.DEVNULL)
        self.processes.append(server)
        os.close(write_end)
        with os.fdopen(read_end) as display:
            number = display.readline().strip()
        if not number.isdigit():
            raise SystemExit("Xvfb did not start")
        self.env.update(DISPLAY=f":{number}", QT_QPA_PLATFORM="xcb")
        return self

    @staticmethod
    def _wait_for_secrets():
        ask = ["dbus-send", "--session", "--print-reply", "--dest=org.freedesktop.DBus", "/org/freedesktop/DBus",
               "org.freedesktop.DBus.NameHasOwner", "string:org.freedesktop.secrets"]
        for _ in range(100):
            answer = subprocess.run(ask, capture_output=True, text=True)
            if "boolean true" in answer.stdout:
                return
            time.sleep(0.05)
        raise SystemExit("the keyring did not come up on the session bus")

    def __exit__(self, *_):
        for process in reversed(self.processes):
            process.terminate()
            try:
                process.wait(timeout=5)
            except subprocess.TimeoutExpired:
                process.kill()
                process.wait()


def keep_session(host, env, port, service):
    """Signs the owner in and stores what the program keeps after that in the keychain under `service`."""
    kept = subprocess.run([host, "--keep", SESSION_KEY, "--service", service], input=stored_session(port) + "\n",
                          text=True, env=env, capture_output=True, timeout=30)
    if kept.returncode != 0:
        raise SystemExit(f"the session could not be stored in the keychain: {kept.stderr.strip()}")


def api_port(build):
    try:
        text = open(os.path.join(build, "CMakeCache.txt")).read()
    except OSError:
        return 8787
    match = re.search(r"^TAVIMO_API_BASE_URL:\w+=https?://[^:/]+:(\d+)", text, re.M)
    return int(match.group(1)) if match else 8787


def port_free(port):
    """Whether a service could listen there now: connections of a run just ended, still in TIME_WAIT, do
    not count (the service binds with SO_REUSEADDR too), a listener does."""
    with socket.socket() as s:
        s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        try:
            s.bind(("127.0.0.1", port))
            return True
        except OSError:
            return False


def stored_session(port):
    """What the program keeps in its secure store after a sign-in: a fresh refresh token and the user."""
    reply = sign_in(port)
    return json.dumps({"refreshToken": reply["refreshToken"], "user": reply["user"]}, separators=(",", ":"))


def spread(values):
    return f"{statistics.median(values):7.1f} ms  ({min(values):.1f}–{max(values):.1f})"


MISSED = []  # the goals this run missed: the bench then ends with 1


def verdict(ratio, goal, label="start"):
    if ratio <= goal:
        return "ok"
    MISSED.append(label)
    return "MISS"


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--server", default="build/bin/tavimo_devserver")
    parser.add_argument("--runs", type=int, default=11)
    parser.add_argument("--idle", type=float, default=60)
    parser.add_argument("--quick", action="store_true", help="5 runs and 10 s idle")
    parser.add_argument("--offscreen", action="store_true",
                        help="Qt's offscreen platform instead of a display server (a second figure)")
    args = parser.parse_args()
    if args.quick:
        args.runs, args.idle = min(args.runs, 5), min(args.idle, 10)
    outer = in_session_bus()
    if outer is not None:
        return outer

    build = os.path.dirname(os.path.dirname(os.path.abspath(args.server)))
    host = os.path.join(build, "bench", "bench_start_host")
    empty = os.path.join(build, "bench", "bench_empty_window")
    floor = os.path.join(build, "bench", "bench_sign_in_floor")
    for program in (args.server, host, empty, floor):
        if not os.path.exists(program):
            raise SystemExit(f"{program} is not built (cmake -DTAVIMO_BENCH=ON, targets bench_start_host "
                             "bench_empty_window bench_sign_in_floor tavimo_devserver)")
    port = api_port(build)
    if not port_free(port):
        raise SystemExit(f"port {port} (the build's service address) is in use: stop what listens there first")

    with tempfile.TemporaryDirectory() as folder, Desktop(folder, args.offscreen) as desktop:
        env = dict(os.environ, XDG_CONFIG_HOME=os.path.join(folder, "config"),
                   XDG_DATA_HOME=os.path.join(folder, "data"), **desktop.env)
        requests = []
        service, _ = start(args.server, os.path.join(folder, "bench.db"), True, port=port, requests=requests)
        try:
            # The program's first frame (the app's root view: the screen, or a page still empty), then the screen.
            first = "tavimo::TavimoManagerApp"
            def shell():
                keep_session(host, env, port, SERVICE)  # before the process starts: not part of its time
                return Program([host, "--paint", f"{first},tavimo::Shell#navigation", "--size", SIZE,
                                "--service", SERVICE], env)

            kinds = {
                "empty": lambda: Program([empty, "--size", SIZE], env),
                "text": lambda: Program([empty, "--size", SIZE, "--text"], env),
                "floor": lambda: Program([floor, "--size", SIZE], env),
                "sign-in": lambda: Program([host, "--paint", f"{first},tavimo::LoginScreen#submit", "--size", SIZE,
                                            "--service", EMPTY_SERVICE], env),
                "shell": shell,
            }
            paints = {"empty": 1, "text": 1, "floor": 1, "sign-in": 2, "shell": 2}
            times = {kind: [] for kind in kinds}
            frames = {kind: [] for kind in kinds}
            memory = {kind: [] for kind in kinds}
            ran = {kind: [] for kind in kinds}
            mapped = {kind: [] for kind in kinds}
            sizes = set()
            load_before = " ".join(f"{x:.1f}" for x in os.getloadavg())
            order = ["empty", "sign-in", "empty", "shell", "text", "floor"]
            for round_ in range(args.runs + 1):
                for kind in order:
                    program = kinds[kind]()
                    try:
                        painted = [program.painted_ms() for _ in range(paints[kind])]
                        run = program.run_ms()
                        libraries = program.libraries()
                        rss_pss = program.memory_kb()
                    finally:
                        program.close()
                    if round_ > 0:  # the first round warms the file cache and is not counted
                        frames[kind].append(painted[0][0])
                        times[kind].append(painted[-1][0])
                        memory[kind].append(rss_pss)
                        ran[kind].append(run)
                        mapped[kind].append(libraries)
                        sizes.update(size for _, size in painted)

            platform = "offscreen (no display server)" if args.offscreen else "xcb on Xvfb, pixels read back"
            print(f"platform {platform}, keyring on a session bus, window {', '.join(sorted(sizes))}, {args.runs} runs each, interleaved "
                  f"(empty, sign-in, empty, shell, text, floor), warm file cache, {os.cpu_count()} cores, load "
                  f"{load_before} before, {' '.join(f'{x:.1f}' for x in os.getloadavg())} after")
            print("start to on screen            median      (min–max)")
            base = statistics.median(times["empty"])
            print(f"  empty window          {spread(times['empty'])}")
            print(f"    with a line of text {spread(times['text'])}   ratio {statistics.median(times['text']) / base:.2f}"
                  "   (the floor of any window with text: font list, a font, a line)")
            print(f"    the sign-in's floor {spread(times['floor'])}   ratio {statistics.median(times['floor']) / base:.2f}"
                  "   (its first frame's fonts, texts, backdrop and inputs in plain Qt)")
            for kind, label, goal in (("sign-in", "sign-in screen", 1.3), ("shell", "shell, stored session", 1.5)):
                ratio = statistics.median(times[kind]) / base
                print(f"  {label:<21} {spread(times[kind])}   ratio {ratio:.2f}   goal ≤ {goal}   "
                      f"{verdict(ratio, goal, label.strip())}")
                print(f"    its first frame     {spread(frames[kind])}   ratio {statistics.median(frames[kind]) / base:.2f}"
                      "   (process, app library, fonts, theme, the window's frame)")
            # CPU time moves far less than the time to the paint with the machine's load: a check on the latter.
            base_run = statistics.median(ran["empty"])
            print("CPU run by then, all threads (median; read as the paint is reported)")
            print(f"  empty window          {base_run:7.1f} ms")
            for kind, label in (("text", "with a line of text"), ("sign-in", "sign-in screen"),
                                ("shell", "shell, stored session")):
                median = statistics.median(ran[kind])
                print(f"  {label:<21} {median:7.1f} ms   ratio {median / base_run:.2f}")
            print("memory after first paint, settled (median)   RSS        PSS        USS")
            base_rss = statistics.median(m[0] for m in memory["empty"])
            base_pss = statistics.median(m[1] for m in memory["empty"])
            base_uss = statistics.median(m[2] for m in memory["empty"])
            print(f"  empty window                       {base_rss / 1024:7.1f} MB  {base_pss / 1024:7.1f} MB  "
                  f"{base_uss / 1024:7.1f} MB")
            for kind, label in (("sign-in", "sign-in screen"), ("shell", "shell, stored session")):
                rss = statistics.median(m[0] for m in memory[kind])
                pss = statistics.median(m[1] for m in memory[kind])
                uss = statistics.median(m[2] for m in memory[kind])
                print(f"  {label:<33}  {rss / 1024:7.1f} MB  {pss / 1024:7.1f} MB  {uss / 1024:7.1f} MB   ratio RSS "
                      f"{rss / base_rss:.2f} PSS {pss / base_pss:.2f} (USS {uss / base_uss:.2f})   goal ≤ 2   "
                      f"{verdict(max(rss / base_rss, pss / base_pss), 2, 'memory ' + label.strip())}")

            print("shared objects mapped at that paint (median)")
            base_libraries = statistics.median(len(m) for m in mapped["empty"])
            print(f"  empty window          {base_libraries:5.0f}")
            for kind, label in (("sign-in", "sign-in screen"), ("shell", "shell, stored session")):
                print(f"  {label:<21} {statistics.median(len(m) for m in mapped[kind]):5.0f}")
            beyond = sorted(os.path.basename(path) for path in mapped["sign-in"][-1] - mapped["empty"][-1])
            print(f"  the sign-in's beyond the empty window's ({len(beyond)}): {' '.join(beyond)}")

            idle(args.idle, kinds, port, requests)
        finally:
            stop(service)
    if MISSED:
        print(f"SUMMARY cold_start.py: {len(MISSED)} goal(s) missed: {', '.join(MISSED)}")
        return 1
    print("SUMMARY cold_start.py: all goals met")
    return 0


def queue_version(port, path, token):
    """The version of the queue the program polls (its path as the service logged it)."""
    if not path:
        return None
    return call(port, "GET", path.removeprefix("/api/v1"), token=token).get("version")


def idle(seconds, kinds, port, requests):
    """The owner's shell on the live queue and an empty window, each left alone for `seconds`."""
    token = sign_in(port)["accessToken"]
    app = kinds["shell"]()
    try:
        app.painted_ms()  # its first frame
        app.painted_ms()  # the shell
        app.send(f"clock {QUEUE_CLOCK_MS}")
        app.send("watch tavimo::QueueScreen")
        app.send("click Live queue")
        app.expect("painted")
        time.sleep(3)  # the page's cross-fade and its first answer
        path = next((line.split()[1] for _, line in reversed(requests) if "/queue" in line), None)
        version_before = queue_version(port, path, token)
        app.send("paints")
        app.expect("paints")
        polls_before = len(requests)
        cpu_before, at = app.cpu_ms(), time.monotonic()
        time.sleep(seconds)
        cpu = app.cpu_ms() - cpu_before
        took = time.monotonic() - at
        polls_after = len(requests)
        version_after = queue_version(port, path, token)
        app.send("paints")
        counted = app.expect("paints")
        paint_times = [float(t) for t in app.expect("times")[1:]]
        ticks = [float(t) for t in app.expect("ticks")[1:]]
    finally:
        app.close()
    polls = [(t, re.sub(r"/\d+", "/N", line)) for t, line in requests[polls_before:polls_after]
             if line.startswith("GET ")]
    # The served cards' minute texts repaint when the screen's clock check finds a new minute, whatever the
    # polls do: a paint just after a check is the clock's, even when a poll came in the second before it.
    def the_clocks(paint):
        return any(0 <= paint - tick <= CLOCK_PAINT_MS for tick in ticks)
    clock_paints = sum(1 for p in paint_times if the_clocks(p))
    after_poll = sum(1 for p in paint_times if not the_clocks(p) and any(0 <= p - t * 1000 <= 1000 for t, _ in polls))

    base = kinds["empty"]()
    try:
        base.painted_ms()
        time.sleep(1)
        base_before = base.cpu_ms()
        time.sleep(seconds)
        base_cpu = base.cpu_ms() - base_before
    finally:
        base.close()

    print(f"idle with the live queue open, {took:.0f} s")
    per_poll = f", {cpu / len(polls):.1f} ms a poll" if polls else ""  # all of it, as if the polls did it all
    print(f"  CPU time   app {cpu:7.1f} ms ({cpu / took / 10:.2f} % of a core){per_poll}   empty window "
          f"{base_cpu:.1f} ms")
    same = "unchanged" if version_before is not None and version_before == version_after else \
        f"version {version_before} → {version_after}"
    kinds_of = {}
    for _, line in polls:
        kinds_of[line] = kinds_of.get(line, 0) + 1
    print(f"  polls      {len(polls)}: " + "; ".join(f"{n} × {line}" for line, n in sorted(kinds_of.items()))
          + f"; the queue {same} over the time")
    print(f"  paints     {counted[1]} paint events ({' '.join(counted[2:]) or 'none'}), {clock_paints} of them "
          f"within {CLOCK_PAINT_MS} ms after one of the {len(ticks)} clock checks; the others within 1 s after a "
          f"poll: {after_poll}   goal 0   {verdict(after_poll, 0, 'paints after an unchanged poll')}")


if __name__ == "__main__":
    sys.exit(main())
