"""Reads Google Benchmark JSON files, a folder of them per run of the suite, and prints the table of paths against
their floors as Markdown. A path counts only the runs in which both sides measured; a run that failed shows in
its row, and such a row is never met. A benchmark that failed in any run is listed, and the exit status is 1.

In a run's folder, as scripts/bench leaves it: NAME.json is a benchmark's result, NAME.log its output, and
NAME.exit, there when its process did not end cleanly, the exit status."""
import json
import pathlib
import statistics
import sys
from typing import NamedTuple


class AtMost(NamedTuple):
    """A goal on our own value, in the row's unit, rather than on the ratio: the floor is shown beside it."""
    limit: float


# Each path: what is measured on our side and on the floor's, as (benchmark, counter); "real_time" is
# the benchmark's own time per iteration. Ratio goals: "<=" ours over the floor; AtMost goals: ours.
# The React Native for Web rows put the same app (bench/apps/lobby) beside Talvenor's host.
PATHS = [
    ("game page open: command → page loaded", ("GamePageOpenThroughTheCommand", "median_ms"),
     ("WebLoadInRelatedView", "median_ms"), "load into an existing related view", "ms", 1.05),
    ("bound synchronous page call", ("BoundCallFromPageScript", "bound_ns"),
     ("BoundCallFromPageScript", "bare_extension_ns"), "bare extension method", "ns", 1.10),
    ("page call on the main queue → bundle listener", ("MainQueuePageCallToBundleListener", "latency_us"),
     ("MainQueuePageCallToBundleListener", "bare_latency_us"), "bare script message + one hop", "µs", 1.25),
    ("memory with one game page (Pss, all processes)", ("PssTalvenorWithOneGamePage", "pss_mb"),
     ("PssBareWebViewWithThePage", "pss_mb"), "bare web view with the page", "MB", 1.10),
    ("… the same after 100 game pages opened and closed", ("PssBeforeAndAfterAHundredGamePages", "pss_after_100_mb"),
     ("PssBareWebViewAfterAHundredPages", "pss_mb"), "bare web view after as many pages", "MB", 1.10),
    ("web process after 300 game pages (private memory)",
     ("WebProcessBeforeAndAfterThreeHundredGamePages", "private_after_300_mb"),
     ("BareWebProcessAfterThreeHundredPages", "private_mb"), "bare window's web process after as many pages", "MB", 1.10),
    ("cold start to the lobby drawn in the window, whole process from exec to exit (`talvenor run --exit-when-ready`)",
     ("ColdStartToLobbyDrawnInTheWindow", "real_time"), ("BareWindowWithOneWebView", "real_time"),
     "bare GTK4 window with one web view, exec to its first frame after the page loaded", "ms", 0.60),
    ("frame while dragging the floating button", ("FrameTimeWhileDraggingTheFloatingButton", "real_time"),
     ("FrameTimeWhileDraggingTheFloatingButton", "bare_frame_ms"), "bare web view frame", "ms", 1.05),
    ("UI process peak memory at the first screen", ("PeakMemoryAtTheFirstScreen", "peak_mib"),
     ("BareWindowPeakMemory", "peak_mib"), "bare GTK4 + WebKit window", "MiB", 1.0),
    ("native event → its React Native listener (sendEventWithName to the listener running)",
     ("NativeEventToItsScriptListener", "latency_us"), ("NativeEventToItsScriptListener", "bare_latency_us"),
     "bare JSC call + one hop", "µs", 1.50),
    ("promise command round trip (React Native's call to its .then)", ("PromiseCommandRoundTrip", "round_trip_us"),
     ("PromiseCommandRoundTrip", "bare_round_trip_us"), "bare JSC promise + a hop each way", "µs", 1.50),
    ("cold start to the bench lobby drawn (header, TextInput, 1,000-row FlatList), exec to exit"
     " (`talvenor run --bundle … --exit-when-ready`)", ("ColdStartToTheBenchLobbyDrawn", "real_time"),
     ("ReactNativeWebColdStartToTheBenchLobbyDrawn", "real_time"),
     "React Native for Web in a bare WebKitGTK 6.0 window, exec to its first frame", "ms", 0.80),
    ("UI process peak memory at the bench lobby's first screen", ("PeakMemoryAtTheBenchLobby", "peak_mib"),
     ("ReactNativeWebPeakMemoryAtTheBenchLobby", "peak_mib"), "React Native for Web window", "MiB", 1.0),
    ("memory at the bench lobby's first screen (Pss, all processes)", ("PssAtTheBenchLobby", "pss_mb"),
     ("ReactNativeWebPssAtTheBenchLobby", "pss_mb"), "React Native for Web window", "MB", 1.0),
    ("frame while the bench lobby's 1,000-row list scrolls, a wheel notch from XTEST every 16 ms for 1.5 s",
     ("FrameTimeWhileScrollingTheBenchLobby", "real_time"), ("ReactNativeWebFrameTimeWhileScrollingTheBenchLobby", "real_time"),
     "React Native for Web frame", "ms", 1.0),
    ("longest stall of the thread that draws the app while its JavaScript runs a 200 ms busy loop (5 ms heartbeat;"
     " Talvenor's main thread, the web page's main thread)", ("StallWhileTheBenchLobbyWorks", "longest_stall_ms"),
     ("ReactNativeWebStallWhileTheBenchLobbyWorks", "longest_stall_ms"), "React Native for Web page", "ms", AtMost(16)),
    ("counter pressed (XTEST click) → the frame showing its count, frames counted at the display's rate",
     ("PressToItsFrameInTheBenchLobby", "frames"), ("ReactNativeWebPressToItsFrameInTheBenchLobby", "frames"),
     "React Native for Web", "frames", AtMost(1)),
    ("character typed into the TextInput (XTEST key) → the frame showing it",
     ("KeyToItsFrameInTheBenchLobby", "frames"), ("ReactNativeWebKeyToItsFrameInTheBenchLobby", "frames"),
     "React Native for Web", "frames", AtMost(1)),
]


def load(folder):
    """One run of the suite: by benchmark name, its JSON entry, or the text of why it has none."""
    folder = pathlib.Path(folder)
    results = {}
    for path in sorted(folder.glob("*.log")) + sorted(folder.glob("*.json")):
        results.setdefault(path.stem, "no result")
    for path in sorted(folder.glob("*.json")):
        try:
            entries = json.loads(path.read_text(encoding="utf-8")).get("benchmarks", [])
        except (OSError, ValueError) as error:
            results[path.stem] = f"its result cannot be read ({error})"
            continue
        for entry in entries:
            results[entry["run_name"].split("/")[0]] = entry
    # A process that ended badly fails its benchmark even when it wrote a result first.
    for path in sorted(folder.glob("*.exit")):
        results[path.stem] = f"the process exited with status {path.read_text(encoding='utf-8').strip()}"
    return results


def failure(result):
    """Why a benchmark's result in a run is not a measurement, or None when it is one."""
    if isinstance(result, str):
        return result
    if result.get("error_occurred"):
        return result.get("error_message") or "failed"
    return None


def value(run, measure):
    """The measured number, or the text of why there is none in this run."""
    name, counter = measure
    result = run.get(name, "no result")
    why = failure(result)
    if why:
        return f"{name}: {why}"
    number = result.get(counter)
    if not isinstance(number, (int, float)):
        return f"{name}: no {counter}"
    if number < 0:
        return f"{name}: {counter} is negative ({number:g})"
    return number


def shown(number):
    return f"{number:.3g}" if number < 100 else f"{number:.0f}"


def goal_text(goal, unit):
    if isinstance(goal, AtMost):
        return f"Talvenor ≤ {shown(goal.limit)} {unit}"
    return f"≤ {goal:.2f}"


def row(runs, name, ours, floor, floor_name, unit, goal):
    """The path's table row, and why it failed in the runs where it did."""
    if not any(ours[0] in run or floor[0] in run for _, run in runs):
        return f"| {name} | — | {floor_name} — | — | — | — | {goal_text(goal, unit)} | not run |", []
    pairs, reasons = [], []
    for label, run in runs:
        a, b = value(run, ours), value(run, floor)
        if b == 0:
            b = f"{floor[0]}: {floor[1]} is 0"
        failed = [x for x in (a, b) if isinstance(x, str)]
        if failed:
            reasons += [f"{x} in {label}" for x in failed]
        else:
            pairs.append((a, b))
    failed_runs = len(runs) - len(pairs)
    count = f"{len(pairs)} of {len(runs)}" + (f"; {failed_runs} failed" if failed_runs else "")
    if not pairs:
        return f"| {name} | — | {floor_name} — | — | — | {count} | {goal_text(goal, unit)} | no: not measured |", reasons
    ratios = [a / b for a, b in pairs]
    ratio = statistics.median(ratios)
    ours_value = statistics.median(a for a, _ in pairs)
    floor_value = statistics.median(b for _, b in pairs)
    within = ours_value <= goal.limit if isinstance(goal, AtMost) else ratio <= goal
    met = "no: a run failed" if reasons else ("yes" if within else "no")
    return (f"| {name} | {shown(ours_value)} {unit} | {floor_name} {shown(floor_value)} {unit} | {ratio:.2f} |"
            f" {min(ratios):.2f}–{max(ratios):.2f} | {count} | {goal_text(goal, unit)} | {met} |"), reasons


def main(paths):
    runs = [(pathlib.Path(path).name, load(path)) for path in paths]
    lines = [f"Medians over the runs that measured, of {len(runs)} runs of the whole suite; the ratio is ours over the"
             " floor measured in the same run, its spread the lowest and highest of those runs.", "",
             "| Path | Talvenor | Floor in the same run | Ratio (median) | Spread | Runs measured | Goal | Met |",
             "|---|---|---|---|---|---|---|---|"]
    failures = set()
    for path in PATHS:
        line, reasons = row(runs, *path)
        lines.append(line)
        failures.update(reasons)
    failures.update(f"{name}: {why} in {label}" for label, run in runs for name, result in run.items()
                    if (why := failure(result)))
    lines += ["", "Failed in a run: " + ("nothing." if not failures else "")]
    lines += [f"- {reason}" for reason in sorted(failures)]
    print("\n".join(lines))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
