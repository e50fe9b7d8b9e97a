"""Reads Google Benchmark JSON files, a folder of them per run of the suite, and prints the table of paths against
their floors as Markdown. A benchmark that failed in any run is listed, and the exit status is 1."""
import json
import pathlib
import statistics
import sys

# Each path: what is measured on our side and on the floor's, as (benchmark, counter); "real_time" is
# the benchmark's own time per iteration. Ratio goals: "<=" ours over the floor.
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
    ("cold start to the lobby drawn", ("ColdStartToLobbyDrawnInTheWindow", "real_time"),
     ("BareWindowWithOneWebView", "real_time"), "bare GTK4 window with one web view", "ms", 0.75),
    ("frame while dragging the floating button", ("FrameTimeWhileDraggingTheFloatingButton", "real_time"),
     ("FrameTimeWhileDraggingTheFloatingButton", "bare_frame_ms"), "bare web view frame", "ms", 1.05),
    ("first screen drawn, whole process (`--exit-when-ready`)", ("ColdStartToLobbyDrawnInTheWindow", "real_time"),
     ("BareWindowWithOneWebView", "real_time"), "a minimal program showing one page (bare GTK4 window)", "ms", 0.60),
    ("UI process peak memory at the first screen", ("PeakMemoryAtTheFirstScreen", "peak_mib"),
     ("BareWindowPeakMemory", "peak_mib"), "bare GTK4 + WebKit window", "MiB", 1.0),
    ("script command round trip", ("ScriptCommandRoundTrip", "median_us"),
     ("BareScriptCallAndTwoHops", "median_us"), "bare JSC call + two hops", "µs", 1.15),
]


def load(folder):
    """One run of the suite: every benchmark's JSON file in the folder, by benchmark name."""
    results = {}
    for path in sorted(pathlib.Path(folder).glob("*.json")):
        with open(path, encoding="utf-8") as file:
            for entry in json.load(file).get("benchmarks", []):
                results[entry["run_name"].split("/")[0]] = entry
    return results


def value(run, measure):
    entry = run.get(measure[0])
    if not entry or entry.get("error_occurred"):
        return None
    return entry.get(measure[1])


def shown(number):
    return f"{number:.3g}" if number < 100 else f"{number:.0f}"


def main(paths):
    runs = [load(path) for path in paths]
    lines = [f"Medians of {len(runs)} runs of the whole suite; the ratio is ours over the floor measured in the"
             " same run, its spread the lowest and highest of the runs.", "",
             "| Path | Talvenor | Floor in the same run | Ratio (median) | Spread | Goal | Met |",
             "|---|---|---|---|---|---|---|"]
    for name, ours, floor, floorName, unit, goal in PATHS:
        pairs = [(value(run, ours), value(run, floor)) for run in runs]
        pairs = [(a, b) for a, b in pairs if a is not None and b]
        if not pairs:
            lines.append(f"| {name} | — | {floorName} — | — | — | ≤ {goal:.2f} | not measured |")
            continue
        ratios = [a / b for a, b in pairs]
        ratio = statistics.median(ratios)
        ourValue = statistics.median(a for a, _ in pairs)
        floorValue = statistics.median(b for _, b in pairs)
        lines.append(f"| {name} | {shown(ourValue)} {unit} | {floorName} {shown(floorValue)} {unit} | {ratio:.2f} |"
                     f" {min(ratios):.2f}–{max(ratios):.2f} | ≤ {goal:.2f} | {'yes' if ratio <= goal else 'no'} |")

    failures = sorted({f"{name}: {entry.get('error_message', '')}" for run in runs for name, entry in run.items()
                       if entry.get("error_occurred")})
    lines += ["", "Benchmarks that failed in a run: " + ("none." if not failures else "")]
    lines += [f"- {failure}" for failure in failures]
    print("\n".join(lines))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
