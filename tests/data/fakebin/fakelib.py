# Shared by the recording fakes in this folder (not a tool itself).
# Every fake appends its argv as one JSON array line to $VORTA_FAKE_LOG; stateful fakes keep
# their state in $VORTA_FAKE_STATE_DIR/<tool>.json; $VORTA_FAKE_FAIL lists "tool" or
# "tool:verb" entries (comma-separated) that fail with exit code 1.
import json
import os
import sys

TOOL = os.path.basename(sys.argv[0])


def record():
    log = os.environ.get("VORTA_FAKE_LOG")
    if log:
        with open(log, "a", encoding="utf-8") as f:
            f.write(json.dumps([TOOL] + sys.argv[1:], ensure_ascii=False) + "\n")


def fail_if_asked(verb=""):
    wanted = [w for w in os.environ.get("VORTA_FAKE_FAIL", "").split(",") if w]
    if TOOL in wanted or (verb and f"{TOOL}:{verb}" in wanted):
        sys.stderr.write(f"{TOOL}: simulated failure\n")
        sys.exit(1)


def _state_path():
    folder = os.environ.get("VORTA_FAKE_STATE_DIR")
    return os.path.join(folder, TOOL + ".json") if folder else None


def load_state(default):
    path = _state_path()
    if path and os.path.exists(path):
        with open(path, encoding="utf-8") as f:
            return json.load(f)
    return default


def save_state(state):
    path = _state_path()
    if path:
        with open(path, "w", encoding="utf-8") as f:
            json.dump(state, f, indent=1, ensure_ascii=False)
