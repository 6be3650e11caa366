#!/usr/bin/env python3
"""Runs every benchmark against one build and prints one table.

Started by scripts/bench.sh inside a private D-Bus session with an unlocked keyring and on a
virtual X server, with HOME and the XDG folders pointing into a throw-away work folder. Figures
come from the operating system's accounting (/proc: resident set size, CPU time; CLOCK_MONOTONIC
before a process is started) and from the client's own frame and event timing (first frame of a
route, marks of its automation plan), never from timed assertions.

The client runs as tarnlet-automation (tarnlet with the automation library built in), driven by its
automation plan (VORTA_SCREENSHOT_PLAN) and timed by VORTA_FRAME_TIMING. It is never asked to exit: its exit sequence ends leftover cores by name, which
on a shared machine would reach other programs' cores too. It is stopped and killed by process
id, with everything it started; a no-op "pkill" on its PATH guards against a stray exit.
"""

import argparse
import json
import os
import queue
import re
import shutil
import signal
import statistics
import subprocess
import sys
import threading
import time
import unicodedata
import urllib.request

CLOCK_TICKS = os.sysconf("SC_CLK_TCK")
DEMO_EMAIL = "demo@vorta.example"
DEMO_PASSWORD = "vorta-demo"


class BenchError(Exception):
    pass


# ---- /proc ----

def cpu_seconds(pid):
    with open(f"/proc/{pid}/stat") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / CLOCK_TICKS  # utime, stime


def rss_mib(pid):
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith("VmRSS:"):
                return int(line.split()[1]) / 1024
    raise BenchError(f"no VmRSS for {pid}")


def rss_parts(pid):
    """Anonymous, file-backed and shared parts of the resident set, in MiB, for the log."""
    parts = {}
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith(("RssAnon:", "RssFile:", "RssShmem:")):
                parts[line.split(":")[0][3:].lower()] = int(line.split()[1]) / 1024
    return " ".join(f"{k} {v:.1f}" for k, v in parts.items())


def descendants(pid):
    found = []
    try:
        for task in os.listdir(f"/proc/{pid}/task"):
            with open(f"/proc/{pid}/task/{task}/children") as f:
                for child in f.read().split():
                    found.append(int(child))
                    found.extend(descendants(int(child)))
    except OSError:
        pass
    return found


# ---- processes ----

class Launched:
    """A process started with its standard error read line by line; t0 is CLOCK_MONOTONIC just
    before it was started."""

    def __init__(self, argv, env, log_path, name):
        self.name = name
        self.lines = queue.Queue()
        self.log = open(log_path, "a", buffering=1)
        self.log.write(f"==== {' '.join(argv)}\n")
        self.t0 = time.monotonic_ns()
        self.proc = subprocess.Popen(argv, env=env, stdout=self.log, stderr=subprocess.PIPE, text=True,
                                     errors="replace", bufsize=1, start_new_session=True)
        self.reader = threading.Thread(target=self._read, daemon=True)
        self.reader.start()

    @property
    def pid(self):
        return self.proc.pid

    def _read(self):
        for line in self.proc.stderr:
            self.log.write(line)
            self.lines.put(line.rstrip("\n"))
        self.lines.put(None)

    def wait_for(self, pattern, timeout, fail=None):
        """Waits for a line matching `pattern`; a line matching `fail` or the end of the process
        is an error."""
        deadline = time.monotonic() + timeout
        while True:
            left = deadline - time.monotonic()
            if left <= 0:
                raise BenchError(f"{self.name}: no line like /{pattern}/ within {timeout} s")
            try:
                line = self.lines.get(timeout=left)
            except queue.Empty:
                continue
            if line is None:
                raise BenchError(f"{self.name} ended (exit {self.proc.wait()}) before /{pattern}/")
            if fail and re.search(fail, line):
                raise BenchError(f"{self.name}: {line}")
            match = re.search(pattern, line)
            if match:
                return match

    def stop(self):
        """Freezes the process, then kills it and everything it started, by process id."""
        if self.proc.poll() is None:
            try:
                os.kill(self.pid, signal.SIGSTOP)
            except ProcessLookupError:
                pass
            family = descendants(self.pid)
            for pid in [self.pid] + family:
                try:
                    os.kill(pid, signal.SIGKILL)
                except ProcessLookupError:
                    pass
        self.proc.wait()
        self.reader.join(timeout=5)
        self.log.close()


# ---- the bench itself ----

class Bench:
    def __init__(self, args):
        self.args = args
        self.build = os.path.abspath(args.build)
        self.bin = os.path.join(self.build, "bin")
        self.work = os.path.abspath(args.work)
        self.logs = os.path.join(self.work, "logs")
        os.makedirs(self.logs, exist_ok=True)
        self.rows = []
        self.notes = []
        self.processes = []
        self.env = dict(os.environ)
        # A do-nothing pkill: see the module's comment.
        shim = os.path.join(self.work, "shim")
        os.makedirs(shim, exist_ok=True)
        with open(os.path.join(shim, "pkill"), "w") as f:
            f.write("#!/bin/sh\necho \"pkill $* (left alone by the benchmark)\" >&2\nexit 1\n")
        os.chmod(os.path.join(shim, "pkill"), 0o755)
        self.env["PATH"] = shim + os.pathsep + self.env.get("PATH", "")
        self.env["QT_QPA_PLATFORM"] = "xcb"
        self.env.pop("VORTA_SCREENSHOT_PLAN", None)
        self.env.pop("VORTA_FRAME_TIMING", None)

    # -- output --

    def say(self, text):
        print(text, flush=True)

    def row(self, figure, value, unit, baseline=None, goal=None, passed=None, note="", ratio=True):
        self.rows.append(dict(figure=figure, value=value, unit=unit, baseline=baseline, goal=goal or "",
                              passed=passed, note=note, ratio=ratio))

    def table(self):
        def number(value, unit):
            if value is None:
                return "-"
            if unit == "%":
                return f"{value:.2f} %"
            if unit == "MiB":
                return f"{value:.1f} MiB"
            if unit == "":
                return f"{value:g}"
            return f"{value:.1f} {unit}" if value < 100 else f"{value:.0f} {unit}"

        header = ("Figure", "Median", "Baseline", "Ratio", "Goal", "Result")
        lines = []
        for r in self.rows:
            ratio = "-"
            if r["ratio"] and r["baseline"] and r["value"] is not None and abs(r["baseline"]) > 1e-9:
                ratio = f"{r['value'] / r['baseline']:.2f}x"
            verdict = {True: "pass", False: "MISS", None: "-"}[r["passed"]]
            if r["note"]:
                verdict += f"  ({r['note']})"
            lines.append((r["figure"], number(r["value"], r["unit"]), number(r["baseline"], r["unit"]), ratio,
                          r["goal"], verdict))
        def width(text):  # Chinese characters take two columns
            return sum(2 if unicodedata.east_asian_width(c) in "WF" else 1 for c in str(text))

        def pad(text, size):
            return str(text) + " " * (size - width(text))

        widths = [max(width(x[i]) for x in lines + [header]) for i in range(5)]
        out = ["  ".join(pad(h, widths[i]) if i < 5 else h for i, h in enumerate(header))]
        out.append("  ".join("-" * widths[i] for i in range(5)) + "  " + "-" * 6)
        for line in lines:
            out.append("  ".join(pad(c, widths[i]) if i < 5 else c for i, c in enumerate(line)))
        return "\n".join(out)

    # -- helpers --

    def launch(self, argv, env, name):
        process = Launched(argv, env, os.path.join(self.logs, name + ".log"), name)
        self.processes.append(process)
        return process

    def finish(self, process):
        process.stop()
        if process in self.processes:
            self.processes.remove(process)

    def stop_all(self):
        for process in list(self.processes):
            self.finish(process)

    def program(self, name):
        path = os.path.join(self.bin, name)
        if not os.access(path, os.X_OK):
            raise BenchError(f"{path} is missing: build the bench-programs target first")
        return path

    def run_program(self, argv, name, timeout):
        """Runs a benchmark program to its end and returns its "result" lines as a dict."""
        self.say(f"  {name} ...")
        log_path = os.path.join(self.logs, name + ".log")
        with open(log_path, "w") as log:
            done = subprocess.run(argv, env=self.env, stdout=subprocess.PIPE, stderr=log, text=True, timeout=timeout)
            log.write(done.stdout)
        if done.returncode != 0:
            raise BenchError(f"{name} failed (exit {done.returncode}); see {log_path}")
        results = {}
        for line in done.stdout.splitlines():
            parts = line.split()
            if len(parts) == 3 and parts[0] == "result":
                results[parts[1]] = float(parts[2])
        return results

    # -- the stand-ins and the client --

    def start_services(self):
        traystub = os.path.join(self.bin, "traystub")
        self.tray = None
        if os.access(traystub, os.X_OK):
            self.tray = self.launch([traystub], self.env, "traystub")
            # It says so on standard output, which goes to its log; give it a moment instead.
            time.sleep(0.3)
            if self.tray.proc.poll() is not None:
                self.notes.append("no tray: the traystub could not take the tray (another tray runs?)")
                self.tray = None
        account = subprocess.Popen([self.program("standin-account"), "--port", "0", "--quiet"], env=self.env,
                                   stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True,
                                   start_new_session=True)
        self.account = account
        self.api = account.stdout.readline().strip()
        if not self.api.startswith("http://127.0.0.1:"):
            raise BenchError(f"the stand-in account service said {self.api!r}")
        self.load_nodes(self.args.nodes)

    def stop_services(self):
        self.stop_all()
        if getattr(self, "account", None) and self.account.poll() is None:
            self.account.terminate()
            self.account.wait(timeout=10)

    def request(self, method, path, body=None, token=None):
        data = json.dumps(body).encode() if body is not None else None
        req = urllib.request.Request(self.api + path, data=data, method=method)
        if data is not None:
            req.add_header("Content-Type", "application/json")
        if token:
            req.add_header("Authorization", "Bearer " + token)
        with urllib.request.urlopen(req, timeout=10) as reply:
            text = reply.read().decode()
        return json.loads(text) if text else None

    def load_nodes(self, count):
        """Makes the account's node list `count` nodes long, built from the service's own nodes."""
        login = self.request("POST", "/api/client/v3/login", {"email": DEMO_EMAIL, "password": DEMO_PASSWORD})
        token = login["data"]["access_token"]
        envelope = self.request("GET", "/api/client/v4/nodes?vless=1", token=token)
        templates = [n for n in envelope["data"] if n.get("id") != 8]  # node 8 refuses connections
        nodes = []
        for i in range(count):
            node = dict(templates[i % len(templates)])
            base = re.sub(r"\s*\d+\s*\|", " |", node["name"], count=1)
            node["id"] = i + 1
            node["name"] = base.replace(" |", f" {i + 1:03d} |", 1)
            nodes.append(node)
        envelope["data"] = nodes
        self.request("POST", "/__control/inject", {"path": "/api/client/v4/nodes", "mode": "body",
                                                   "body": json.dumps(envelope, ensure_ascii=False)})
        self.request("GET", "/api/client/v2/logout", token=token)

    def client_env(self, plan=None):
        env = dict(self.env)
        env["VORTA_API_BASE_URL"] = self.api
        env["VORTA_ASSETS_DIR"] = os.path.join(self.build, "share", "vorta", "assets")
        env["VORTA_FRAME_TIMING"] = "1"
        if plan is not None:
            path = os.path.join(self.work, "plan.json")
            with open(path, "w") as f:
                json.dump({"output": os.path.join(self.work, "shots"), "steps": plan}, f)
            env["VORTA_SCREENSHOT_PLAN"] = path
        return env

    def client(self, name, plan=None):
        # A client stopped by the benchmark may leave the preference store's lock file behind,
        # empty when it was stopped in the middle of taking it; Qt then waits 30 seconds for it
        # to go stale. Every earlier client is gone by now, so the lock is nobody's.
        lock = os.path.join(os.environ.get("XDG_CONFIG_HOME", ""), "vorta", "vorta.conf.lock")
        if os.path.exists(lock):
            os.remove(lock)
        return self.launch([self.program("tarnlet-automation")], self.client_env(plan), name)

    def bare(self, name):
        return self.launch([self.program("bare_window")], self.env, name)

    @staticmethod
    def mark(process, name, timeout=90):
        match = process.wait_for(r"screenshot plan: mark " + re.escape(name) + r" (\d+)", timeout,
                                 fail=r"screenshot plan: failed")
        return int(match.group(1))

    @staticmethod
    def forget_chosen_node():
        path = os.path.join(os.environ.get("XDG_CONFIG_HOME", ""), "vorta", "vorta.conf")
        if not os.path.exists(path):
            return
        with open(path, encoding="utf-8") as f:
            lines = f.readlines()
        with open(path, "w", encoding="utf-8") as f:
            f.writelines(line for line in lines if not line.startswith("selectedNodeId="))

    def sign_in(self):
        self.say("Signing in once (the token goes to the session's keyring) ...")
        plan = [
            {"do": "waitRoute", "route": "/login", "timeout": 60000},
            {"do": "set", "item": "emailField", "property": "text", "value": DEMO_EMAIL},
            {"do": "set", "item": "passwordField", "property": "text", "value": DEMO_PASSWORD},
            {"do": "click", "item": "loginButton"},
            {"do": "waitRoute", "route": "/home", "timeout": 60000},
            {"do": "waitProperty", "route": "/home", "property": "isLoading", "value": False, "timeout": 90000},
            {"do": "wait", "ms": 2000},  # the preference store writes on its own schedule
            {"do": "mark", "name": "signed-in"},
        ]
        client = self.client("sign-in", plan)
        try:
            self.mark(client, "signed-in", timeout=150)
        finally:
            self.finish(client)

    # -- 1. start --

    def bench_start(self):
        runs = self.args.runs
        self.say(f"Start: process start to first frame, {runs} runs each, alternating ...")
        bare_times, client_times = [], []
        for i in range(runs + 1):  # the first pair warms the caches and is not counted
            bare = self.bare(f"start-bare-{i}")
            try:
                ns = int(bare.wait_for(r"frame timing: bare (\d+)", 60).group(1))
            finally:
                self.finish(bare)
            client = self.client(f"start-client-{i}")
            try:
                match = client.wait_for(r"frame timing: (/home|/login) (\d+)", 90)
                if match.group(1) != "/home":
                    raise BenchError("the client opened the login screen: the stored token was not found")
            finally:
                self.finish(client)
            if i > 0:
                bare_times.append((ns - bare.t0) / 1e6)
                client_times.append((int(match.group(2)) - client.t0) / 1e6)
        bare_ms, client_ms = statistics.median(bare_times), statistics.median(client_times)
        self.say(f"  bare window {bare_ms:.0f} ms, client {client_ms:.0f} ms "
                 f"(client runs: {', '.join(f'{t:.0f}' for t in client_times)})")
        self.row("1. Start to first frame of home", client_ms, "ms", bare_ms, "< 1.3x",
                 client_ms < 1.3 * bare_ms)

    # -- 2 and 7. memory and idle CPU --

    def bench_sessions(self):
        runs = self.args.session_runs
        idle = self.args.idle_seconds
        self.say(f"Memory and idle CPU: {runs} sessions each, {idle} s of idle CPU ...")
        open_rss, connected_rss, hidden_rss, idle_cpu = [], [], [], []
        bare_rss, bare_cpu = [], []
        plan = [
            {"do": "waitRoute", "route": "/home", "timeout": 60000},
            {"do": "waitProperty", "route": "/home", "property": "isLoading", "value": False, "timeout": 90000},
            {"do": "wait", "ms": 5000},
            {"do": "mark", "name": "rested"},
            {"do": "click", "item": "connectionTapArea"},
            {"do": "waitProperty", "route": "/home", "property": "connectionStatus", "value": "connected",
             "timeout": 60000},
            {"do": "wait", "ms": 3000},
            {"do": "mark", "name": "connected"},
            {"do": "close"},
            {"do": "wait", "ms": 5000},
            {"do": "mark", "name": "hidden"},
        ]
        go_show = os.path.join(self.work, "go-show")
        if self.tray:
            # After the idle figure: back from the tray, timed to its first frame.
            plan += [{"do": "waitFile", "path": go_show, "timeout": 600000}, {"do": "show"}]
        else:
            plan = plan[:8] + plan[9:]  # no tray to hide to: the window stays open
        shown_ms = []
        for i in range(runs):
            bare = self.bare(f"session-bare-{i}")
            try:
                bare.wait_for(r"frame timing: bare (\d+)", 60)
                time.sleep(5)
                bare_rss.append(rss_mib(bare.pid))
                self.say(f"  bare: {rss_parts(bare.pid)} MiB")
                before = cpu_seconds(bare.pid)
                time.sleep(idle / 2)
                bare_cpu.append(100 * (cpu_seconds(bare.pid) - before) / (idle / 2))
            finally:
                self.finish(bare)
            # Every session opens the same home screen: the node connected to in the session before
            # would otherwise be shown by name (a returning user's home, measured once connected).
            self.forget_chosen_node()
            client = self.client(f"session-client-{i}", plan)
            try:
                self.mark(client, "rested", timeout=120)
                open_rss.append(rss_mib(client.pid))
                self.say(f"  client, home: {rss_parts(client.pid)} MiB")
                self.mark(client, "connected", timeout=120)
                connected_rss.append(rss_mib(client.pid))
                self.say(f"  client, connected: {rss_parts(client.pid)} MiB")
                self.mark(client, "hidden", timeout=120)
                hidden_rss.append(rss_mib(client.pid))
                self.say(f"  client, hidden: {rss_parts(client.pid)} MiB")
                before, started = cpu_seconds(client.pid), time.monotonic()
                time.sleep(idle)
                idle_cpu.append(100 * (cpu_seconds(client.pid) - before) / (time.monotonic() - started))
                if self.tray:
                    open(go_show, "w").close()
                    shown_ms.append(int(client.wait_for(r"shown (\d+) us", 60).group(1)) / 1000)
                    os.remove(go_show)
            finally:
                self.finish(client)
        base = statistics.median(bare_rss)
        opened, hidden = statistics.median(open_rss), statistics.median(hidden_rss)
        nodes = self.args.nodes
        self.row(f"2. Memory (RSS), home, {nodes} nodes", opened, "MiB", base, "<= 1.4x", opened <= 1.4 * base)
        connected = statistics.median(connected_rss)
        self.row("2. Memory (RSS), home, connected (the node's name shown)", connected, "MiB", base)
        where = "hidden to the tray" if self.tray else "window open, no tray"
        self.row(f"2. Memory (RSS), connected, {where}", hidden, "MiB", base, "< 1x" if self.tray else "",
                 hidden < base if self.tray else None)
        if shown_ms:
            self.row("2. Shown again from the tray: to first frame", statistics.median(shown_ms), "ms", None,
                     "<= 150 ms", statistics.median(shown_ms) <= 150, ratio=False)
        cpu = statistics.median(idle_cpu)
        self.row(f"7. Idle CPU, connected, {where}", cpu, "%", statistics.median(bare_cpu), "< 0.3 %", cpu < 0.3,
                 ratio=False)
        self.say(f"  RSS open {', '.join(f'{x:.1f}' for x in open_rss)} MiB; connected "
                 f"{', '.join(f'{x:.1f}' for x in connected_rss)} MiB; hidden "
                 f"{', '.join(f'{x:.1f}' for x in hidden_rss)} MiB; bare {', '.join(f'{x:.1f}' for x in bare_rss)} MiB; "
                 f"idle CPU {', '.join(f'{x:.2f}' for x in idle_cpu)} %")

    # -- 2. no growth --

    def bench_soak(self):
        seconds = self.args.soak_minutes * 60
        self.say(f"Memory over {self.args.soak_minutes:g} minutes of connect/disconnect cycles and node switches ...")
        cycles = int(seconds / 2) + 10
        plan = [
            {"do": "waitRoute", "route": "/home", "timeout": 60000},
            {"do": "waitProperty", "route": "/home", "property": "isLoading", "value": False, "timeout": 90000},
            {"do": "mark", "name": "ready"},
        ]
        for i in range(cycles):
            plan += [
                {"do": "click", "item": "connectionTapArea"},
                {"do": "waitProperty", "route": "/home", "property": "connectionStatus", "value": "connected",
                 "timeout": 60000},
                {"do": "click", "item": "nodeButton"},
                {"do": "waitRoute", "route": "/node", "timeout": 20000},
                {"do": "click", "item": f"nodeRow{1 + i % 6}", "timeout": 20000},
                {"do": "waitRoute", "route": "/home", "timeout": 20000},
                {"do": "click", "item": "connectionTapArea"},
                {"do": "waitProperty", "route": "/home", "property": "connectionStatus", "value": "disconnected",
                 "timeout": 60000},
                {"do": "mark", "name": f"cycle-{i}"},
            ]
        client = self.client("soak", plan)
        samples = []
        try:
            start_ns = self.mark(client, "ready", timeout=120)
            for i in range(cycles):
                at = self.mark(client, f"cycle-{i}", timeout=120)
                samples.append(((at - start_ns) / 1e9, rss_mib(client.pid)))
                if at - start_ns >= seconds * 1e9:
                    break
        finally:
            self.finish(client)
        if len(samples) < 8:
            raise BenchError("too few cycles to judge the memory's growth")
        quarter = len(samples) // 4
        early = statistics.median(r for _, r in samples[quarter:2 * quarter])
        late = statistics.median(r for _, r in samples[-quarter:])
        growth = late - early
        self.say(f"  {len(samples)} cycles in {samples[-1][0]:.0f} s; RSS after the first cycle {samples[0][1]:.1f} MiB, "
                 f"second quarter {early:.1f} MiB, last quarter {late:.1f} MiB, largest {max(r for _, r in samples):.1f} MiB")
        note = f"{len(samples)} cycles, {self.args.soak_minutes:g} min"
        self.row("2. Memory growth, connect/switch cycles", growth, "MiB", None, "no growth (< 1 MiB)",
                 growth < 1.0, note=note, ratio=False)
        if self.args.soak_minutes < 10:
            self.notes.append(f"the memory growth ran {self.args.soak_minutes:g} minutes; --soak-minutes 10 runs the "
                              "full 10 minutes")

    # -- 3. connect --

    def bench_connect(self):
        self.say("Connect and disconnect with the stand-in core ...")
        r = self.run_program([self.program("connection_bench"), str(self.args.nodes)], "connection_bench", 300)
        self.row("3. Connect to 连接成功 (less the 2 s pause)", r["connect_ms"], "ms", r["connect_floor_ms"], "< 100 ms",
                 r["connect_ms"] < 100)
        self.row("3. Disconnect to 已断开连接", r["disconnect_ms"], "ms", r["disconnect_floor_ms"], "< 100 ms",
                 r["disconnect_ms"] < 100)

    # -- 4. configuration --

    def bench_config(self):
        self.say("Writing proxy.yaml ...")
        r = self.run_program([self.program("coreengine_bench")], "coreengine_bench", 300)
        self.row("4. proxy.yaml, 1,000 nodes", r["config_1000_ms"], "ms", r["config_1000_write_ms"], "", None)
        self.row("4. proxy.yaml, 10,000 nodes", r["config_10000_ms"], "ms", r["config_10000_write_ms"], "< 100 ms",
                 r["config_10000_ms"] < 100)

    # -- 5 and 6. screens --

    def bench_screens(self):
        self.say("Ping All ...")
        r = self.run_program([self.program("screens_bench"), "ping", "1000"], "screens_bench-ping", 600)
        self.row("5. Ping All, 1,000 local nodes: total", r["ping_all_total_ms"], "ms", r["ping_one_by_one_ms"], "",
                 None, note="baseline: one by one")
        self.row("5. Ping All: figures off their lone figure", r["ping_outside_count"], "", None,
                 "0 (within 15 % + 1 ms)", r["ping_outside_worst"] == 0 and r["ping_errors"] == 0,
                 note=f"worst run {r['ping_outside_worst']:g}; largest difference {r['ping_worst_difference_ms']:.0f} ms; "
                      f"lone figures up to {r['ping_lone_max_ms']:.0f} ms", ratio=False)
        for count, fresh in ((5000, 0), (20000, 5000)):
            self.say(f"Live connections, {count:,} ...")
            r = self.run_program([self.program("screens_bench"), "connections", str(count), str(fresh)],
                                 f"screens_bench-connections-{count}", 900)
            what = f"{count:,} every 1 s" + (f", {fresh:,} of them new" if fresh else "")
            self.row(f"6. Connections screen, {what}: CPU", r["connections_cpu_percent"], "%",
                     r["connections_resting_cpu_percent"], "< 10 %", r["connections_cpu_percent"] < 10,
                     note="baseline: no feed", ratio=False)
            self.row("6. Same, scrolling: longest frame gap", r["connections_gap_ms"], "ms", r["connections_scroll_gap_ms"],
                     "<= 33 ms", r["connections_gap_ms"] <= 33,
                     note=f"worst {r['connections_gap_worst_ms']:.0f} ms; baseline: no feed")

    def run(self):
        started = time.monotonic()
        build_type = "?"
        cache = os.path.join(self.build, "CMakeCache.txt")
        if os.path.exists(cache):
            with open(cache) as f:
                m = re.search(r"^CMAKE_BUILD_TYPE:\w+=(.*)$", f.read(), re.M)
                build_type = m.group(1) if m else "?"
        self.say(f"Vorta benchmarks: {build_type} build in {self.build}; {os.cpu_count()} cores; "
                 f"load average {os.getloadavg()[0]:.2f}")
        if build_type != "Release":
            self.notes.append(f"this is a {build_type} build: the figures say little")
        steps = [("start", self.bench_start), ("sessions", self.bench_sessions), ("soak", self.bench_soak),
                 ("connect", self.bench_connect), ("config", self.bench_config), ("screens", self.bench_screens)]
        only = set(self.args.only.split(",")) if self.args.only else None
        failures = []
        try:
            self.start_services()
            if not only or only & {"start", "sessions", "soak"}:
                self.sign_in()
            for name, step in steps:
                if only and name not in only:
                    continue
                try:
                    step()
                except (BenchError, subprocess.TimeoutExpired, OSError, KeyError) as error:
                    failures.append(f"{name}: {error}")
                    self.say(f"  FAILED: {error}")
                    self.stop_all()
        finally:
            self.stop_services()
        self.say("")
        self.say(self.table())
        for note in self.notes:
            self.say(f"Note: {note}")
        for failure in failures:
            self.say(f"Not measured: {failure}")
        self.say(f"Logs: {self.logs}; {time.monotonic() - started:.0f} s in all.")
        missed = [r for r in self.rows if r["passed"] is False]
        return 1 if failures else (2 if missed else 0)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build", required=True, help="build folder with bin/ and share/vorta/assets")
    parser.add_argument("--work", required=True, help="throw-away folder for logs and plans")
    parser.add_argument("--runs", type=int, default=7, help="start runs of each program (default 7)")
    parser.add_argument("--session-runs", type=int, default=3, help="memory and idle sessions (default 3)")
    parser.add_argument("--idle-seconds", type=float, default=20, help="idle CPU window (default 20)")
    parser.add_argument("--nodes", type=int, default=500, help="nodes of the account (default 500)")
    parser.add_argument("--soak-minutes", type=float, default=2, help="memory growth run (default 2; 10 for the full run)")
    parser.add_argument("--only", default="", help="comma-separated: start,sessions,soak,connect,config,screens")
    args = parser.parse_args()
    bench = Bench(args)

    def stop(signum, _frame):
        bench.stop_services()
        sys.exit(128 + signum)

    signal.signal(signal.SIGTERM, stop)
    signal.signal(signal.SIGINT, stop)
    sys.exit(bench.run())


if __name__ == "__main__":
    main()
