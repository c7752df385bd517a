"""What tamsel --lsp costs an editor on a workspace of NOTES notes (the "roam" notes of
site_floor.py): from `initialize` to the first diagnostics of a note opened right after it,
from each of EDITS edits of that note to its diagnostics (the median and the slowest), and
the time of references, completion and rename requests, medians of REPEATS; with the
server's peak memory (VmHWM). The client is this script, on raw frames, so that what is timed
is the server and the pipe.

    python bench/lsp.py [--notes 100000] [--edits 50] [--repeats 10] [--tamsel PATH]
"""

import argparse
import json
import os
import select
import statistics
import subprocess
import sys
import tempfile
import time
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
from site_floor import ROOT, make_tree, remove_tree  # noqa: E402


class Client:
    def __init__(self, command):
        self.server = subprocess.Popen(command, stdin=subprocess.PIPE, stdout=subprocess.PIPE)
        self.buffer = b""
        self.next_id = 0

    def send(self, message):
        body = json.dumps({"jsonrpc": "2.0", **message}).encode()
        self.server.stdin.write(b"Content-Length: %d\r\n\r\n" % len(body) + body)
        self.server.stdin.flush()

    def receive(self):
        while True:
            head, sep, rest = self.buffer.partition(b"\r\n\r\n")
            if sep:
                length = int(head.split(b":")[1])
                if len(rest) >= length:
                    self.buffer = rest[length:]
                    return json.loads(rest[:length])
            select.select([self.server.stdout], [], [])
            self.buffer += os.read(self.server.stdout.fileno(), 1 << 20)

    def request(self, method, params):
        self.next_id += 1
        self.send({"id": self.next_id, "method": method, "params": params})
        while True:
            message = self.receive()
            if message.get("id") == self.next_id and "method" not in message:
                return message

    def diagnostics(self):
        while True:
            message = self.receive()
            if message.get("method") == "textDocument/publishDiagnostics":
                return message["params"]["diagnostics"]

    def peak_memory_mb(self):
        for line in Path(f"/proc/{self.server.pid}/status").read_text().splitlines():
            if line.startswith("VmHWM:"):
                return int(line.split()[1]) / 1024
        return 0.0


def measure(tamsel, notes, edits, repeats, work):
    tree = work / "notes"
    make_tree(tree, notes, "roam")
    # A note of the middle whose folder holds the note before it, which links to it by path.
    middle = notes // 2 + 1
    note = tree / f"{middle // 100:05d}" / f"note{middle:07d}.org"
    uri = note.as_uri()
    text = note.read_text()
    client = Client([tamsel, "--lsp"])
    start = time.perf_counter()
    client.request("initialize", {"rootUri": tree.as_uri(), "capabilities": {
        "general": {"positionEncodings": ["utf-16"]}}})
    client.send({"method": "initialized", "params": {}})
    client.send({"method": "textDocument/didOpen", "params": {"textDocument": {
        "uri": uri, "languageId": "org", "version": 1, "text": text}}})
    client.diagnostics()
    first = time.perf_counter() - start
    lines = text.splitlines()
    heading = next(n for n, line in enumerate(lines) if line.startswith("* First"))
    edit_times = []
    for version in range(edits):
        # A character typed at the end of a heading, then taken away.
        at = {"line": heading, "character": len(lines[heading])}
        change = ({"range": {"start": at, "end": at}, "text": "x"} if version % 2 == 0 else
                  {"range": {"start": {**at, "character": at["character"]}, "end": {**at, "character": at["character"] + 1}},
                   "text": ""})
        start = time.perf_counter()
        client.send({"method": "textDocument/didChange", "params": {
            "textDocument": {"uri": uri, "version": version + 2}, "contentChanges": [change]}})
        client.diagnostics()
        edit_times.append(time.perf_counter() - start)
    tag_at = {"line": heading, "character": lines[heading].index("#") + 2}
    requests = {
        "references to the note": ("textDocument/references", {
            "textDocument": {"uri": uri}, "position": {"line": 0, "character": 1},
            "context": {"includeDeclaration": False}}),
        "references to a tag": ("textDocument/references", {
            "textDocument": {"uri": uri}, "position": tag_at, "context": {"includeDeclaration": False}}),
        "completion of a tag": ("textDocument/completion", {"textDocument": {"uri": uri}, "position": tag_at}),
        "rename of a tag": ("textDocument/rename", {
            "textDocument": {"uri": uri}, "position": tag_at, "newName": "renamed"}),
        "rename of the note's file": ("workspace/willRenameFiles", {"files": [{
            "oldUri": uri, "newUri": note.with_name("moved.org").as_uri()}]}),
        # After "[[" is typed at the start of the heading's text (below).
        "completion after [[": ("textDocument/completion", {
            "textDocument": {"uri": uri}, "position": {"line": heading, "character": 4}}),
    }
    timed = {}
    for name, (method, params) in requests.items():
        if name == "completion after [[":
            at = {"line": heading, "character": 2}
            client.send({"method": "textDocument/didChange", "params": {
                "textDocument": {"uri": uri, "version": 1000},
                "contentChanges": [{"range": {"start": at, "end": at}, "text": "[["}]}})
            client.diagnostics()
        times = []
        for _ in range(repeats):
            start = time.perf_counter()
            answer = client.request(method, params)
            times.append(time.perf_counter() - start)
            assert "error" not in answer, (name, answer)
        timed[name] = (statistics.median(times), answer["result"])
    memory = client.peak_memory_mb()
    start = time.perf_counter()
    client.request("shutdown", None)
    client.send({"method": "exit"})
    client.server.wait(timeout=10)
    ended = time.perf_counter() - start
    remove_tree(tree)
    return first, edit_times, timed, memory, ended


def size_of(result):
    if isinstance(result, list):
        return f"{len(result):,} places"
    if isinstance(result, dict) and "items" in result:
        return f"{len(result['items'])} items"
    if isinstance(result, dict) and "changes" in result:
        return f"{sum(len(edits) for edits in result['changes'].values()):,} edits"
    return ""


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--notes", type=int, default=100000)
    parser.add_argument("--edits", type=int, default=50)
    parser.add_argument("--repeats", type=int, default=10)
    parser.add_argument("--tamsel", default=str(ROOT / ".venv" / "bin" / "tamsel"))
    options = parser.parse_args()
    with tempfile.TemporaryDirectory(prefix="tamsel-lsp-") as work:
        first, edits, timed, memory, ended = measure(options.tamsel, options.notes, options.edits, options.repeats,
                                                     Path(work))
    print(f"tamsel --lsp on a workspace of {options.notes:,} notes")
    print(f"  initialize to the first diagnostics of an open note  {first * 1000:8.0f} ms")
    print(f"  an edit to its diagnostics, median of {len(edits)}          {statistics.median(edits) * 1000:8.2f} ms"
          f"  (slowest {max(edits) * 1000:.2f} ms)")
    for name, (seconds, result) in timed.items():
        print(f"  {name:51} {seconds * 1000:8.2f} ms  ({size_of(result)})")
    print(f"  peak memory {memory:.0f} MB; shutdown and exit to its end {ended * 1000:.0f} ms")


if __name__ == "__main__":
    main()
