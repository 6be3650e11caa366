#!/usr/bin/env python3
"""The kill matrix: does the client hand the network back whatever happens to it?

Runs the real client (tarnlet), the stand-in core it starts and the stand-in account service as
processes, with GNOME's proxy settings in a private key file set beforehand to a user's own manual
proxy. For every phase and fault it drives the client to the phase (through an automation plan),
injects the fault, starts the client again and checks:

- at most one core of ours runs;
- the desktop proxy is the user's own while not connected, and our live mixed port while connected;
- a connect then succeeds, and exit puts the user's own proxy back exactly.

A run that fails a check is "stranded". Prints "N runs, N stranded" and exits 1 on any stranded run.
Run it through scripts/killmatrix.sh, which provides the D-Bus session, keyring and X server.
"""

import argparse
import itertools
import json
import os
import queue
import re
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import threading
import time

USER_PROXY = {
    "org.gnome.system.proxy mode": "'manual'",
    "org.gnome.system.proxy ignore-hosts": "['localhost', 'corp.example']",
    "org.gnome.system.proxy.http host": "'127.0.0.1'",
    "org.gnome.system.proxy.http port": "3128",
    "org.gnome.system.proxy.https host": "'127.0.0.1'",
    "org.gnome.system.proxy.https port": "3128",
    "org.gnome.system.proxy.socks host": "''",
    "org.gnome.system.proxy.socks port": "0",
}
PHASES = ["idle", "connect-wait", "connected", "disconnecting", "service-connected"]
FAULTS = ["kill-client", "kill-core", "term-client"]


class Stranded(Exception):
    pass


class Matrix:
    def __init__(self, build, verbose):
        self.build = os.path.abspath(build)
        self.verbose = verbose
        self.work = tempfile.mkdtemp(prefix="vorta-killmatrix.")
        self.home = os.path.join(self.work, "home")
        os.makedirs(os.path.join(self.home, ".config"))
        # The client as shipped, with the automation plans linked in (the shipped tarnlet reads none).
        self.tarnlet = os.path.join(self.build, "bin", "tarnlet-automation")
        self.core = os.path.realpath(os.path.join(self.build, "share", "vorta", "assets", "bin", "core-linux"))
        self.config_dir = os.path.join(self.home, ".config", "vorta")
        # Service mode: our privileged service, run here as the service manager would, on a test
        # port, with its state (token, remembered settings, the core's run folder) in the work folder.
        self.service_binary = os.path.join(os.path.dirname(self.core), "service-linux")
        self.service_state = os.path.join(self.work, "service-state")
        self.service = None
        self.account = None
        self.env = None
        self.log_index = 0

    # ---- set-up ----

    def start(self):
        for path in (self.tarnlet, self.core):
            if not os.access(path, os.X_OK):
                sys.exit(f"killmatrix: {path} is missing; build the tarnlet-automation, standin-core, standin-account "
                         "and build-assets targets")
        account = os.path.join(self.build, "bin", "standin-account")
        self.account = subprocess.Popen([account, "--port", "0", "--quiet"], stdout=subprocess.PIPE, text=True)
        url = self.account.stdout.readline().strip()
        fakebin = os.path.join(self.work, "fakebin")
        os.makedirs(fakebin)
        # Killing leftover cores by name reaches every process of this user with that name; on a
        # shared machine that may be somebody else's core. The matrix judges the client by what
        # it does without it, so pkill only records here.
        with open(os.path.join(fakebin, "pkill"), "w") as script:
            script.write(f"#!/bin/sh\nprintf '%s\\n' \"$*\" >> '{self.work}/pkill.calls'\nexit 1\n")
        os.chmod(os.path.join(fakebin, "pkill"), 0o755)
        env = dict(os.environ)
        env.update({
            "HOME": self.home,
            "XDG_CONFIG_HOME": os.path.join(self.home, ".config"),
            "XDG_DATA_HOME": os.path.join(self.home, ".local", "share"),
            "XDG_CACHE_HOME": os.path.join(self.home, ".cache"),
            "XDG_STATE_HOME": os.path.join(self.home, ".local", "state"),
            "XDG_CURRENT_DESKTOP": "GNOME",
            "GSETTINGS_BACKEND": "keyfile",
            "VORTA_API_BASE_URL": url,
            "VORTA_API_FALLBACK_URLS": url,
            "PATH": fakebin + ":" + os.environ["PATH"],
            "VORTA_SERVICE_TOKEN_FILE": os.path.join(self.service_state, "token"),
            "LANG": "zh_CN.UTF-8",
        })
        self.env = env
        for key, value in USER_PROXY.items():
            self.gsettings("set", *key.split(" "), value)
        self.expect_proxy(USER_PROXY, "before the first start")

    def stop(self, keep_logs):
        try:
            self.stop_service()
        except Stranded:
            pass
        for pid in self.our_cores():
            os.kill(pid, signal.SIGKILL)
        if self.account:
            self.account.terminate()
            self.account.wait(10)
        if keep_logs:
            print("logs kept in", self.work)
        else:
            shutil.rmtree(self.work, ignore_errors=True)

    # ---- the desktop and the processes ----

    def gsettings(self, *arguments):
        done = subprocess.run(["gsettings", *arguments], env=self.env, capture_output=True, text=True, timeout=20)
        if done.returncode != 0:
            raise Stranded(f"gsettings {' '.join(arguments)}: {done.stderr.strip()}")
        return done.stdout.strip()

    def proxy(self):
        return {key: self.gsettings("get", *key.split(" ")) for key in USER_PROXY}

    def expect_proxy(self, expected, when):
        now = self.proxy()
        if now != expected:
            diff = {k: (expected[k], now[k]) for k in expected if expected[k] != now[k]}
            raise Stranded(f"desktop proxy {when}: expected/now {diff}")

    def expect_proxy_soon(self, expected, when, timeout):
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline and self.proxy() != expected:
            time.sleep(0.2)
        self.expect_proxy(expected, when)

    def our_cores(self):
        """Running cores started with our configuration folder."""
        pids = []
        for entry in os.listdir("/proc"):
            if not entry.isdigit():
                continue
            try:
                with open(f"/proc/{entry}/cmdline", "rb") as f:
                    argv = f.read().split(b"\0")
                with open(f"/proc/{entry}/stat") as f:
                    state = f.read().rsplit(")", 1)[1].split()[0]
            except OSError:
                continue
            if state == "Z" or len(argv) < 2:
                continue
            if os.path.realpath(argv[0].decode(errors="replace")) != self.core:
                continue
            folders = (self.config_dir.encode(), os.path.join(self.service_state, "core").encode())
            if any(folder in argv for folder in folders):
                pids.append(int(entry))
        return pids

    def live_mixed_port(self):
        for name in ("proxy.yaml", "init_proxy.yaml"):
            try:
                with open(os.path.join(self.config_dir, name)) as f:
                    found = re.search(r"^mixed-port:\s*(\d+)", f.read(), re.M)
            except OSError:
                continue
            if found:
                return found.group(1)
        raise Stranded("no configuration with a mixed port")

    # ---- the service ----

    def set_service_port(self, port):
        """Sets the settings' service port as the user would; the port it had before."""
        path = os.path.join(self.config_dir, ".config.json")
        with open(path) as f:
            settings = json.load(f)
        before = settings.get("servicePort")
        settings["servicePort"] = port
        with open(path, "w") as f:
            json.dump(settings, f)
        return before

    def start_service(self):
        if not os.access(self.service_binary, os.X_OK):
            raise Stranded(f"{self.service_binary} is missing; build the service-linux and build-assets targets")
        with socket.socket() as probe:
            probe.bind(("127.0.0.1", 0))
            port = probe.getsockname()[1]
        log = open(os.path.join(self.work, "service.log"), "a")
        self.service = subprocess.Popen([self.service_binary, "-port", str(port), "--state-dir", self.service_state],
                                        env=self.env, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
        for line in self.service.stdout:
            log.write(line)
            if "listening on 127.0.0.1" in line:
                break
        else:
            raise Stranded(f"the service did not start (exit {self.service.wait(10)})")

        def pump(stream):
            for line in stream:
                log.write(line)
                log.flush()
            log.close()
        threading.Thread(target=pump, args=(self.service.stdout,), daemon=True).start()
        self.user_service_port = self.set_service_port(port)

    def stop_service(self):
        """Ends the service as the service manager would; it restores what it changed."""
        if not self.service:
            return
        service, self.service = self.service, None
        service.terminate()
        try:
            service.wait(20)
        except subprocess.TimeoutExpired:
            service.kill()
            service.wait()
            raise Stranded("the service did not end on SIGTERM")
        # Back to the port where no service listens: the client runs its own core again.
        self.set_service_port(self.user_service_port)

    # ---- the client ----

    def launch(self, steps):
        self.log_index += 1
        plan_path = os.path.join(self.work, f"plan-{self.log_index}.json")
        with open(plan_path, "w") as f:
            json.dump({"output": self.work, "steps": steps}, f)
        env = dict(self.env, VORTA_SCREENSHOT_PLAN=plan_path)
        process = subprocess.Popen([self.tarnlet], env=env, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                                   text=True, bufsize=1)
        process.lines = queue.Queue()
        log = open(os.path.join(self.work, f"client-{self.log_index}.log"), "w")

        def pump():
            for line in process.stdout:
                log.write(line)
                log.flush()
                if self.verbose:
                    sys.stdout.write("    | " + line)
                process.lines.put(line)
            log.close()
            process.lines.put(None)

        process.reader = threading.Thread(target=pump, daemon=True)
        process.reader.start()
        return process

    def read_until(self, process, needle, timeout):
        deadline = time.monotonic() + timeout
        while True:
            left = deadline - time.monotonic()
            if left <= 0:
                raise Stranded(f"client did not reach '{needle}' in {timeout} s")
            try:
                line = process.lines.get(timeout=left)
            except queue.Empty:
                continue
            if line is None:
                process.wait(10)
                raise Stranded(f"client ended before '{needle}' (exit {process.returncode})")
            if "screenshot plan: failed" in line:
                raise Stranded("client: " + line.strip())
            if needle in line:
                return

    def drain(self, process, timeout):
        """Waits for the client to end; its exit status."""
        try:
            process.wait(timeout)
        except subprocess.TimeoutExpired:
            process.kill()
            process.wait()
            raise Stranded("client did not end")
        process.reader.join(10)
        return process.returncode

    def go_file(self, name):
        """A file the next launch's plan waits for before it goes on."""
        return os.path.join(self.work, f"go-{self.log_index + 1}-{name}")

    @staticmethod
    def home_steps():
        return [
            {"do": "waitRoute", "route": "/home", "timeout": 60000},
            {"do": "waitProperty", "route": "/home", "property": "isLoading", "value": False, "timeout": 60000},
        ]

    @staticmethod
    def connect_steps():
        return [
            {"do": "click", "item": "connectionTapArea"},
            {"do": "waitProperty", "route": "/home", "property": "connectionStatus", "value": "connected",
             "timeout": 40000},
        ]

    def sign_in(self):
        process = self.launch([
            {"do": "waitRoute", "route": "/login", "timeout": 60000},
            {"do": "set", "item": "emailField", "property": "text", "value": "demo@vorta.example"},
            {"do": "set", "item": "passwordField", "property": "text", "value": "vorta-demo"},
            {"do": "click", "item": "loginButton"},
            *self.home_steps(),
            {"do": "mark", "name": "home"},
            {"do": "exit"},
        ])
        self.read_until(process, "mark home", 90)
        self.drain(process, 30)
        self.expect_proxy(USER_PROXY, "after signing in and exiting")

    # ---- one run ----

    def phase_steps(self, phase):
        never = {"do": "waitFile", "path": os.path.join(self.work, "never"), "timeout": 600000}
        steps = self.home_steps()
        if phase == "idle":
            pass
        elif phase == "connect-wait":
            steps += [{"do": "click", "item": "connectionTapArea"}]
        elif phase == "connected":
            steps += self.connect_steps()
        elif phase == "disconnecting":
            steps += self.connect_steps() + [{"do": "wait", "ms": 300}, {"do": "click", "item": "connectionTapArea"}]
        elif phase == "service-connected":
            steps += self.connect_steps()
        return steps + [{"do": "mark", "name": "phase"}, never]

    def run_once(self, phase, fault):
        if phase.startswith("service-"):
            self.start_service()
            try:
                self.run_phase(phase, fault)
            finally:
                self.stop_service()
            self.expect_proxy(USER_PROXY, "after the service ended")
        else:
            self.run_phase(phase, fault)

    def run_phase(self, phase, fault):
        client = self.launch(self.phase_steps(phase))
        try:
            self.read_until(client, "mark phase", 90)
            if phase == "connect-wait":
                time.sleep(1.0)  # inside the 2 s between selecting the node and switching the traffic
            if fault == "kill-client":
                client.kill()
                client.wait(10)
            elif fault == "term-client":
                client.send_signal(signal.SIGTERM)
                self.drain(client, 30)
            elif fault == "kill-core":
                cores = self.our_cores()
                if not cores:
                    raise Stranded("no core to kill")
                for pid in cores:
                    os.kill(pid, signal.SIGKILL)
                if phase != "connect-wait":
                    # The client notices at once: nothing may point at the dead core.
                    self.expect_proxy_soon(USER_PROXY, "after the core was killed", 10)
                client.send_signal(signal.SIGTERM)
                self.drain(client, 30)
        finally:
            if client.poll() is None:
                client.kill()
                client.wait(10)
        self.check_restart()

    def check_restart(self):
        go_home, go_connected = self.go_file("home"), self.go_file("connected")
        client = self.launch(self.home_steps() + [
            {"do": "mark", "name": "home"},
            {"do": "waitFile", "path": go_home, "timeout": 120000},
            *self.connect_steps(),
            {"do": "mark", "name": "connected"},
            {"do": "waitFile", "path": go_connected, "timeout": 120000},
            {"do": "exit"},
        ])
        try:
            self.read_until(client, "mark home", 90)
            cores = self.our_cores()
            if len(cores) > 1:
                raise Stranded(f"{len(cores)} cores of ours run at the home screen")
            self.expect_proxy(USER_PROXY, "at the home screen after the restart")
            open(go_home, "w").close()
            self.read_until(client, "mark connected", 60)
            cores = self.our_cores()
            if len(cores) != 1:
                raise Stranded(f"{len(cores)} cores of ours run while connected")
            port = self.live_mixed_port()
            connected = dict(USER_PROXY)
            if self.service:
                # The service also sets the bypass list the client sends while it is on.
                connected["org.gnome.system.proxy ignore-hosts"] = self.proxy()["org.gnome.system.proxy ignore-hosts"]
            for kind in ("http", "https", "socks"):
                connected[f"org.gnome.system.proxy.{kind} host"] = "'127.0.0.1'"
                connected[f"org.gnome.system.proxy.{kind} port"] = port
            self.expect_proxy(connected, "while connected")
            open(go_connected, "w").close()
            status = self.drain(client, 30)
            if status != 0:
                raise Stranded(f"client exit status {status}")
        finally:
            if client.poll() is None:
                client.kill()
                client.wait(10)
        self.expect_proxy(USER_PROXY, "after exit")
        deadline = time.monotonic() + 5
        while self.our_cores() and time.monotonic() < deadline:
            time.sleep(0.1)
        if self.our_cores():
            raise Stranded("a core of ours still runs after exit")

    def recover(self):
        """After a stranded run: a clean slate for the next one (the next run must not inherit it)."""
        for pid in self.our_cores():
            os.kill(pid, signal.SIGKILL)
        for key, value in USER_PROXY.items():
            self.gsettings("set", *key.split(" "), value)
        for name in ("network-journal.json", "system-proxy.json"):
            try:
                os.remove(os.path.join(self.home, ".local", "state", "vorta", name))
            except OSError:
                pass


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--build", default=os.environ.get("BUILD_DIR", "build"))
    parser.add_argument("--runs", type=int, default=0,
                        help="total runs, cycling through the matrix (default: one round of every phase and fault)")
    parser.add_argument("--phases", default=",".join(PHASES))
    parser.add_argument("--faults", default=",".join(FAULTS))
    parser.add_argument("--verbose", action="store_true")
    options = parser.parse_args()
    matrix_cases = list(itertools.product(options.phases.split(","), options.faults.split(",")))
    total = options.runs or len(matrix_cases)

    matrix = Matrix(options.build, options.verbose)
    stranded = 0
    runs = 0
    try:
        matrix.start()
        matrix.sign_in()
        for index in range(total):
            phase, fault = matrix_cases[index % len(matrix_cases)]
            runs += 1
            started = time.monotonic()
            try:
                matrix.run_once(phase, fault)
                print(f"run {runs:3d} {phase:13s} {fault:11s} ok        {time.monotonic() - started:5.1f} s", flush=True)
            except Stranded as why:
                stranded += 1
                print(f"run {runs:3d} {phase:13s} {fault:11s} STRANDED  {why}", flush=True)
                matrix.recover()
    finally:
        matrix.stop(keep_logs=stranded and os.environ.get("KILLMATRIX_KEEP"))
    print(f"{runs} runs, {stranded} stranded")
    return 1 if stranded else 0


if __name__ == "__main__":
    sys.exit(main())
