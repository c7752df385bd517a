"""What a query of a site's search costs in headless Chromium: on a site of NOTES notes (the
"roam" notes of site_floor.py), served over HTTP with the browser's cache off, for each
query the bytes of search data it loads, and the time from typing it to its results shown
(medians of REPEATS), and from opening search.html?q=QUERY to its results.

    python bench/search.py [--notes 100000] [--repeats 5] [--tamsel PATH]
"""

import argparse
import functools
import http.server
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import threading
from pathlib import Path

from selenium import webdriver
from selenium.webdriver.chrome.service import Service

sys.path.insert(0, str(Path(__file__).resolve().parent))
from site_floor import ROOT, make_tree  # noqa: E402

QUERIES = ["note 123", "first", "the next", "t7", "see 4567", "nothing"]

# Types the query into the box and waits for what it says and its first results; gives the
# time and what it said.
TYPED = """
const [query, done] = arguments;
const box = document.getElementById("query"), said = document.getElementById("said");
const start = performance.now();
const finished = () => said.textContent.endsWith("notes.") || said.textContent.endsWith("note.") || said.textContent.endsWith("every word.");
const report = () => done([performance.now() - start, said.textContent]);
new MutationObserver((_, observer) => {
  if (finished() && document.querySelectorAll("#results li").length > 0 || said.textContent.endsWith("every word.")) {
    observer.disconnect();
    report();
  }
}).observe(document.body, {subtree: true, childList: true, characterData: true});
box.value = query;
box.dispatchEvent(new Event("input"));
"""

# From the page's start to its results of ?q=.
OPENED = """
const done = arguments[0];
const said = document.getElementById("said");
const check = () => {
  if (said.textContent.endsWith("notes.") || said.textContent.endsWith("note.") || said.textContent.endsWith("every word.")) {
    done(performance.now());
  } else {
    setTimeout(check, 1);
  }
};
check();
"""


class Counted(http.server.SimpleHTTPRequestHandler):
    """Serves the site, counting the bytes of search data it sends."""
    sent = 0

    def do_GET(self):
        if "/search/" in self.path:
            path = Path(self.directory) / self.path.lstrip("/").split("?")[0]
            if path.is_file():
                Counted.sent += path.stat().st_size
        super().do_GET()

    def log_message(self, *args):
        pass


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--notes", type=int, default=100000)
    parser.add_argument("--repeats", type=int, default=5)
    parser.add_argument("--tamsel", default=str(ROOT / ".venv" / "bin" / "tamsel"))
    args = parser.parse_args()
    with tempfile.TemporaryDirectory(prefix="tamsel-search-", dir=os.environ.get("TMPDIR", "/tmp")) as work:
        work = Path(work)
        make_tree(work / "tree", args.notes, "roam")
        subprocess.run([args.tamsel, work / "tree", "-d", work / "site", "--page", "--index"], check=True, capture_output=True)
        data = list((work / "site" / "search").rglob("*.js"))
        print(f"search of a site of {args.notes:,} notes: {len(data):,} files of data, "
              f"{sum(p.stat().st_size for p in data) / 2**20:.1f} MB, largest {max(p.stat().st_size for p in data) / 1024:.0f} KB")
        server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), functools.partial(Counted, directory=str(work / "site")))
        threading.Thread(target=server.serve_forever, daemon=True).start()
        options = webdriver.ChromeOptions()
        options.binary_location = shutil.which("chromium")
        for argument in ("--headless=new", "--no-sandbox", "--disable-gpu", "--disable-dev-shm-usage"):
            options.add_argument(argument)
        browser = webdriver.Chrome(service=Service(shutil.which("chromedriver")), options=options)
        browser.execute_cdp_cmd("Network.enable", {})
        browser.execute_cdp_cmd("Network.setCacheDisabled", {"cacheDisabled": True})
        browser.set_script_timeout(30)
        base = f"http://127.0.0.1:{server.server_port}/search.html"
        print(f"  {'query':12} {'typed ms':>9} {'opened ms':>10} {'KB loaded':>10}  found")
        try:
            for query in QUERIES:
                typed, opened, loaded, said = [], [], None, ""
                for _ in range(args.repeats):
                    browser.get(base)
                    Counted.sent = 0
                    ms, said = browser.execute_async_script(TYPED, query)
                    loaded = max(loaded or 0, Counted.sent)
                    typed.append(ms)
                    browser.get(base + "?q=" + query.replace(" ", "+"))
                    opened.append(browser.execute_async_script(OPENED))
                print(f"  {query:12} {statistics.median(typed):9.1f} {statistics.median(opened):10.1f} {loaded / 1024:10.1f}  {said}")
        finally:
            browser.quit()
            server.shutdown()


if __name__ == "__main__":
    main()
