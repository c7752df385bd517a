"""Pages that tamsel writes, loaded in headless Chromium from a local HTTP server: the lists
Chromium builds are the ones the converter means, and no link on them runs script."""

import functools
import http.server
import random
import re
import shutil
import subprocess
import sys
import threading
from pathlib import Path
from urllib.parse import quote, unquote

import html5lib
import pytest
from selenium import webdriver
from selenium.common.exceptions import TimeoutException
from selenium.webdriver.chrome.service import Service
from selenium.webdriver.support.ui import WebDriverWait

from cli import TAMSEL

pytestmark = pytest.mark.browser

ROOT = Path(__file__).resolve().parents[2]

# The list-item markup written before a heading of level 1, 2 or 3 (columns) after one of
# the level of the row (0: none yet).
TRANSITIONS = [
    ["", "<ul>", "<ul>"],
    ["</li>\n", "<ul>", "<ul>"],
    ["</li>\n</ul>", "</li>", "<ul>"],
    ["</li>\n</ul>", "</ul>", "</li>"],
]


class Server(http.server.ThreadingHTTPServer):
    """Serves a folder on 127.0.0.1 and remembers every path asked for."""

    def __init__(self, folder):
        self.requested = []
        handler = functools.partial(Recorder, directory=str(folder))
        super().__init__(("127.0.0.1", 0), handler)


class Recorder(http.server.SimpleHTTPRequestHandler):
    def do_GET(self):
        self.server.requested.append(self.path)
        super().do_GET()

    def log_message(self, *args):
        pass


@pytest.fixture(scope="module")
def site(tmp_path_factory):
    folder = tmp_path_factory.mktemp("site")
    server = Server(folder)
    thread = threading.Thread(target=server.serve_forever, daemon=True)
    thread.start()
    yield folder, server
    server.shutdown()


@pytest.fixture(scope="module")
def browser():
    options = webdriver.ChromeOptions()
    options.binary_location = shutil.which("chromium")
    for argument in ("--headless=new", "--no-sandbox", "--disable-gpu", "--disable-dev-shm-usage"):
        options.add_argument(argument)
    driver = webdriver.Chrome(service=Service(shutil.which("chromedriver")), options=options)
    # Every document the browser opens reports a dialog to the server instead of showing it,
    # so a script that runs cannot go unnoticed.
    driver.execute_cdp_cmd(
        "Page.addScriptToEvaluateOnNewDocument",
        {"source": "for (const name of ['alert', 'confirm', 'prompt']) "
                   "window[name] = (m) => fetch('/ran-' + name + '?' + encodeURIComponent(m));"},
    )
    yield driver
    driver.quit()


def url(site, name):
    return f"http://127.0.0.1:{site[1].server_port}/{name}"


def write_pages(site, outlines):
    """Writes the outlines and has tamsel turn them into pages in the site's folder."""
    sources = site[0] / "sources"
    shutil.rmtree(sources, ignore_errors=True)
    for name, text in outlines.items():
        (sources / name).parent.mkdir(parents=True, exist_ok=True)
        (sources / name).write_bytes(text.encode())
    done = subprocess.run([str(TAMSEL), str(sources), "-d", str(site[0]), "--page"], capture_output=True, timeout=120)
    assert done.returncode == 0, done.stderr


# The lists of a page as nested tuples: ("ul", children) and ("li", marker, children), where
# a marker is the "idN" word of the heading the item shows.
LISTS_IN_CHROMIUM = """
const marker = (li) => {
  const own = Array.from(li.childNodes).filter((n) => n.nodeName !== 'UL').map((n) => n.textContent).join('');
  const found = own.match(/id[0-9]+/);
  return found ? found[0] : null;
};
const lists = (node) => Array.from(node.children)
  .filter((c) => c.tagName === 'UL' || c.tagName === 'LI')
  .map((c) => c.tagName === 'UL' ? ['ul', lists(c)] : ['li', marker(c), lists(c)]);
return lists(document.body);
"""


def lists_in_html5lib(page):
    body = html5lib.parse(page, namespaceHTMLElements=False).find("body")

    def marker(li):
        own = (li.text or "") + "".join(
            "".join(child.itertext()) + (child.tail or "") if child.tag != "ul" else (child.tail or "") for child in li
        )
        found = re.search(r"id[0-9]+", own)
        return found.group(0) if found else None

    def lists(node):
        return [["ul", lists(c)] if c.tag == "ul" else ["li", marker(c), lists(c)] for c in node if c.tag in ("ul", "li")]

    return lists(body)


def lists_meant(items):
    """The lists that the converter's markup means for these items, (level, marker) pairs of
    the headings of levels 1 to 3 in order, read as an HTML parser reads list markup: an
    item that starts while an item is open closes it, the end of a list closes what is open
    in it, and an end tag with nothing open to close is ignored. The markup is the
    transition table's, written out anew here."""
    tags, level = [], 0
    for next_level, marker in items:
        tags += re.findall(r"</?\w+>", TRANSITIONS[level][next_level - 1]) + [("li", marker)]
        level = next_level
    body = ["body", []]
    open_elements = [body]
    for tag in ["<ul>"] + tags:  # the fragment opens with a list of its own
        if tag == "<ul>":
            element = ["ul", []]
            open_elements[-1][-1].append(element)
            open_elements.append(element)
        elif isinstance(tag, tuple):
            if open_elements[-1][0] == "li":
                open_elements.pop()
            element = ["li", tag[1], []]
            open_elements[-1][-1].append(element)
            open_elements.append(element)
        elif any(element[0] == tag[2:-1] for element in open_elements):
            while open_elements.pop()[0] != tag[2:-1]:
                pass
        # An end tag of an element that is not open is ignored.
    return body[1]


def generated_outline(rng, first_id):
    """An outline of random lines, and the (level, marker) pairs of the lines that must
    become items; each heading carries a word idN that names it."""
    lines, items = [], []
    for n in range(first_id, first_id + rng.randint(1, 25)):
        stars = rng.choice(["*", "**", "***", "****", "*****", ""])
        words = [f"id{n}", rng.choice(["plan", "read", "a b", "Q3 2024", "x-y_z"])]
        if rng.random() < 0.3:
            words.append(rng.choice([f"[[t{n}]]", f"[[t {n}][d{n}]]", f"#tag{n}", f"[[https://127.0.0.1/{n}?a=1&b=2][x]]"]))
        bad = rng.random() < 0.15
        if bad:
            words.insert(rng.randrange(len(words) + 1), rng.choice(["!", "~", "\t", "\u00e9", "]", ";", "<b>"]))
        lines.append(stars + " " + " ".join(words))
        if rng.random() < 0.2:
            lines.append(rng.choice(["body text, not a heading", "", "  * indented", "- [[a list]]"]))
        if 1 <= len(stars) <= 3 and not bad:
            items.append((len(stars), f"id{n}"))
    end = rng.choice(["\n", "\r\n"])
    return end.join(lines) + end, items


def test_chromium_builds_the_lists_the_converter_means(site, browser):
    rng = random.Random(12)
    outlines, expected = {}, {}
    for n in range(300):
        outlines[f"g/{n:03d}.org"], expected[f"g/{n:03d}.html"] = generated_outline(rng, first_id=1000 * n)
    outlines["notes.org"] = (ROOT / "examples" / "notes.org").read_text(encoding="utf-8")
    write_pages(site, outlines)

    for name, items in expected.items():
        browser.get(url(site, name))
        if not items:
            # A site's page of an outline with no item says so instead of an empty list.
            assert browser.find_element("css selector", "p.empty").is_displayed(), name
            continue
        in_chromium = browser.execute_script(LISTS_IN_CHROMIUM)
        assert in_chromium == lists_in_html5lib((site[0] / name).read_text(encoding="utf-8")), name
        assert in_chromium == lists_meant(items), name

    browser.get(url(site, "notes.html"))
    example = browser.execute_script(LISTS_IN_CHROMIUM)
    assert example == lists_in_html5lib((site[0] / "notes.html").read_text(encoding="utf-8"))
    assert len(browser.find_elements("tag name", "li")) == 9


# Targets a heading could use to make a link that runs script or opens a local file. Each
# would ask the server for a path beginning "/ran" if its script ran.
SCHEMES = ["javascript", "JavaScript", "JAVASCRIPT", "vbscript", "VBScript", "data", "Data", "file", "FILE"]
PAYLOADS = [
    "fetch('/ran')",
    "alert(1)",
    "fetch(\"/ran\")//http",
    "location='/ran'",
    "fetch('/ran?q=1&r=2')",
    "text/html,%3Cscript%3Efetch('/ran')%3C/script%3E",
    "///etc/passwd",
    "fetch(%27/ran%27)",
]
OTHER_TARGETS = [
    "  javascript:fetch('/ran')//http",
    " JavaScript:alert(1) http",
    "javascript&colonfetch('/ran')//http",
    "java&colonscript:fetch('/ran')",
    "javascript&colon:fetch('/ran')",
    "jav ascript:fetch('/ran')",
    "http:javascript:fetch('/ran')",
    "http://127.0.0.1/ok?a=1&b='2'&c=\"3\"",
    "https://127.0.0.1/x%20y",
]


def hostile_targets():
    targets = [f"{scheme}:{payload}" for scheme in SCHEMES for payload in PAYLOADS]
    targets += [f"  {scheme}:{payload}" for scheme in SCHEMES[:3] for payload in PAYLOADS[:3]]
    return targets + OTHER_TARGETS


def test_no_link_resolves_to_a_script_or_file_and_none_runs_script(site, browser):
    targets = hostile_targets()
    lines = []
    for n, target in enumerate(targets):
        lines.append(f"* plain {n} [[{target}]]")
        lines.append(f"** described {n} [[{target}][click {n}]]")
        lines.append(f"*** earlier [[a]] then [[{target}]]")
    write_pages(site, {"hostile.org": "\n".join(lines) + "\n"})
    page = url(site, "hostile.html")
    browser.get(page)
    protocols = browser.execute_script("return Array.from(document.querySelectorAll('a'), (a) => a.protocol);")
    assert len(protocols) == len(lines)
    assert set(protocols) <= {"http:", "https:"}

    # Each address once: the three forms of a target give it the same address.
    hrefs = browser.execute_script("return Array.from(document.querySelectorAll('a'), (a) => a.getAttribute('href'));")
    firsts = sorted({href: n for n, href in reversed(list(enumerate(hrefs)))}.values())
    site[1].requested.clear()
    for n in firsts:
        browser.get(page)
        browser.execute_script("document.querySelectorAll('a')[arguments[0]].click();", n)
        try:
            WebDriverWait(browser, 5).until(lambda driver: driver.current_url != page)
        except TimeoutException:
            pass  # no navigation: whatever ran has asked the server by now
    browser.get(page)
    ran = [path for path in site[1].requested if path.startswith("/ran")]
    assert ran == []
    # The clicks did go somewhere: to pages of the same server that do not exist.
    assert any("javascript%3A" in path for path in site[1].requested)


def test_the_index_leads_to_every_page_of_the_run_and_each_shows_its_title(site, browser):
    sources = site[0] / "index-sources"
    outlines = {
        "notes.org": (ROOT / "examples" / "notes.org").read_text(encoding="utf-8"),
        "a b/c&d.org": "#+TITLE: C & <D> 'quoted'\n* c\n",
        "sub/deeper/x.org": "* x\n",
        "caf\u00e9/y#1.org": "* y\n",
        "sub/z?.org": "#+TITLE: Zed\n* z\n",
    }
    for name, text in outlines.items():
        (sources / name).parent.mkdir(parents=True, exist_ok=True)
        (sources / name).write_text(text, encoding="utf-8")
    out = site[0] / "indexed"
    done = subprocess.run([str(TAMSEL), str(sources), "-d", str(out), "--page", "--index"], capture_output=True, timeout=120)
    assert done.returncode == 0, done.stderr
    written = {str(p.relative_to(out)) for p in out.rglob("*.html") if p.parts[-2] != "tags"} - {"index.html", "search.html"}

    browser.get(url(site, "indexed/index.html"))
    assert browser.find_element("tag name", "h1").text == "indexed"
    links = browser.execute_script("return Array.from(document.querySelectorAll('ul.index a')).map((a) => [a.href, a.textContent]);")
    base = url(site, "indexed/")
    reached = set()
    for href, text in links:
        assert href.startswith(base), href
        browser.get(href)
        heading = browser.find_element("tag name", "h1")
        assert heading.is_displayed() and heading.text == text == browser.title
        reached.add(unquote(href[len(base):]))
    assert reached == written
    assert sorted(text for _, text in links) == ["C & <D> 'quoted'", "Reading notes", "Zed", "x", "y#1"]


LINKED_NOTES = {
    "index.org": "#+TITLE: Home\n#+DATE: 2024-03-01\n* Start at [[projects/garden.org][the garden]]\n",
    "projects/garden.org": "#+TITLE: Garden\n#+DATE: 2024-01-01\n* Seeds #garden #Spring\n** The shed [[house/roof.org][roof]]\n",
    "projects/house/roof.org": "* Roof #house #garden\n* Up [[../garden.org][the garden]]\n",
    "journal/day.org": "#+TITLE: A day\n#+DATE: 2023-05-05\n* Planted #garden\n",
}


def linked_site(site, name):
    """LINKED_NOTES written below the served folder and built into its folder `name`."""
    sources = site[0] / f"{name}-sources"
    for note, text in LINKED_NOTES.items():
        (sources / note).parent.mkdir(parents=True, exist_ok=True)
        (sources / note).write_text(text, encoding="utf-8")
    done = subprocess.run([str(TAMSEL), str(sources), "-d", str(site[0] / name), "--page", "--index"], capture_output=True, timeout=120)
    assert done.returncode == 0, done.stderr


def visible_notes(browser):
    return browser.execute_script(
        "return Array.from(document.querySelectorAll('ul.index li.note'))"
        ".filter((li) => li.offsetParent !== null).map((li) => li.querySelector('a').textContent);")


def test_a_site_is_walked_by_its_links_and_its_index_filters_as_one_types(site, browser):
    linked_site(site, "linked")
    # Every document keeps the errors its scripts raise.
    browser.execute_cdp_cmd(
        "Page.addScriptToEvaluateOnNewDocument",
        {"source": "window.scriptErrors = []; window.addEventListener('error', (e) => window.scriptErrors.push(String(e.message)));"},
    )
    site[1].requested.clear()

    def click(text, heading):
        before = browser.current_url
        links = [a for a in browser.find_elements("tag name", "a") if a.text == text]
        assert links, f"no link {text!r} on {before}"
        links[0].click()
        WebDriverWait(browser, 5).until(lambda driver: driver.current_url != before)
        assert browser.find_element("tag name", "h1").text == heading
        assert browser.execute_script("return window.scriptErrors") == []

    browser.get(url(site, "linked/sitemap.html"))
    assert browser.find_element("tag name", "h1").text == "linked"
    click("roof", "roof")                # the index to a note
    click("#garden", "#garden")          # its hashtag to the tag's page
    click("Garden", "Garden")            # the tag's page to another note that has it...
    click("roof", "roof")                # ...whose "Linked from" leads back
    click("Index", "linked")             # and the header to the index
    click("Home", "Home")
    click("the garden", "Garden")
    assert browser.current_url == url(site, "linked/projects/garden.html")

    browser.get(url(site, "linked/sitemap.html"))
    box = browser.find_element("id", "filter")
    assert box.is_displayed()
    assert sorted(visible_notes(browser)) == ["A day", "Garden", "Home", "roof"]
    box.send_keys("gar")
    assert visible_notes(browser) == ["Garden"]
    # A folder shows while any of its notes does; a note matches by its path too.
    assert browser.execute_script("return document.getElementById('folder-journal').offsetParent") is None
    box.clear()
    box.send_keys("house")
    assert visible_notes(browser) == ["roof"]
    box.send_keys(" nothing")
    assert visible_notes(browser) == []
    box.clear()
    box.send_keys(" ")
    assert sorted(visible_notes(browser)) == ["A day", "Garden", "Home", "roof"]
    assert browser.execute_script("return window.scriptErrors") == []
    assert [path for path in site[1].requested if path.startswith("/ran")] == []


def test_the_index_lists_the_notes_newest_first_and_back_by_folder(site, browser):
    linked_site(site, "linked-newest")
    browser.get(url(site, "linked-newest/sitemap.html"))
    order = browser.find_element("id", "order")
    assert order.text == "Newest first"
    order.click()
    newest = "Array.from(document.querySelectorAll('ol.recent li.note')).filter((li) => li.offsetParent !== null)" \
             ".map((li) => li.querySelector('a').textContent)"
    # The note without a date of its own was changed when it was written: today.
    assert browser.execute_script(f"return {newest}") == ["roof", "Home", "Garden", "A day"]
    assert visible_notes(browser) == []
    browser.find_element("id", "filter").send_keys("a")
    assert browser.execute_script(f"return {newest}") == ["Garden", "A day"]
    assert order.text == "By folder"
    order.click()
    assert sorted(visible_notes(browser)) == ["A day", "Garden"]
    assert browser.execute_script(f"return {newest}") == []


def search_results(browser):
    """The results the search page shows, once it says how many it found: each as its
    title, its link and the heading it shows."""
    WebDriverWait(browser, 5).until(lambda driver: driver.find_element("id", "said").text.endswith(("notes.", "note.", "every word.")))
    return browser.execute_script(
        "return Array.from(document.querySelectorAll('#results li')).map((li) => ["
        "li.querySelector('a').textContent, li.querySelector('a').getAttribute('href'),"
        "li.querySelector('.heading')?.textContent ?? null]);")


def test_the_search_finds_notes_by_their_words_from_any_page_over_http_and_file(site, browser):
    linked_site(site, "searched")
    browser.execute_cdp_cmd(
        "Page.addScriptToEvaluateOnNewDocument",
        {"source": "window.scriptErrors = []; window.addEventListener('error', (e) => window.scriptErrors.push(String(e.message)));"},
    )
    # Without a query, it says how many notes it searches.
    browser.get(url(site, "searched/search.html"))
    WebDriverWait(browser, 5).until(lambda driver: "notes." in driver.find_element("id", "said").text)
    assert browser.find_element("id", "said").text == "Type words of the titles, headings or tags of 4 notes."
    # A title before a heading, then the order of the pages' names; a word's beginning finds it.
    browser.get(url(site, "searched/search.html?q=GARD"))
    assert search_results(browser) == [
        ["Garden", "projects/garden.html", "Seeds #garden #Spring"],
        ["Home", "index.html", "Start at the garden"],
        ["A day", "journal/day.html", "Planted #garden"],
        ["roof", "projects/house/roof.html", "Roof #house #garden"],
    ]
    # Every word must be found; the box shows the query, and typing searches again.
    box = browser.find_element("id", "query")
    assert box.get_attribute("value") == "GARD"
    box.send_keys(" plant")
    assert search_results(browser) == [["A day", "journal/day.html", "Planted #garden"]]
    assert "q=GARD+plant" in browser.current_url
    box.clear()
    box.send_keys("nothing here")
    assert search_results(browser) == []
    assert browser.find_element("id", "said").text == "No note holds every word."
    # The box of a note's header sends its query to the search, whose result leads back.
    browser.get(url(site, "searched/projects/house/roof.html"))
    header = browser.find_element("css selector", "nav.site form.search input")
    header.send_keys("roof\n")
    WebDriverWait(browser, 5).until(lambda driver: "search.html" in driver.current_url)
    assert search_results(browser) == [
        ["roof", "projects/house/roof.html", "Roof #house #garden"],
        ["Garden", "projects/garden.html", "The shed roof"],
    ]
    browser.find_element("link text", "Garden").click()
    WebDriverWait(browser, 5).until(lambda driver: driver.current_url.endswith("/searched/projects/garden.html"))
    assert browser.execute_script("return window.scriptErrors") == []
    # Opened from the disk, where nothing is fetched but by scripts, it finds the same.
    browser.get((site[0] / "searched" / "search.html").as_uri() + "?q=spring")
    assert search_results(browser) == [["Garden", "projects/garden.html", "Seeds #garden #Spring"]]
    assert browser.execute_script("return window.scriptErrors") == []
    # A query loads the shards of its words and the chunks of the notes it shows, no more.
    site[1].requested.clear()
    browser.get(url(site, "searched/search.html?q=roof"))
    search_results(browser)
    data = sorted(path for path in site[1].requested if "/search/" in path)
    assert data == ["/searched/search/n/0.js", "/searched/search/w/726f6f.js"]


def test_the_search_folds_the_case_of_titles_beyond_ascii(site, browser):
    sources = site[0] / "folded-sources"
    titles = {"a.org": "ÉCOLE Ωμέγα", "b.org": "Привет Straße", "c.org": "Łódź İstanbul"}
    for name, title in titles.items():
        (sources / name).parent.mkdir(parents=True, exist_ok=True)
        (sources / name).write_text(f"#+TITLE: {title}\n* Words\n", encoding="utf-8")
    done = subprocess.run([str(TAMSEL), str(sources), "-d", str(site[0] / "folded"), "--page", "--index"], capture_output=True, timeout=120)
    assert done.returncode == 0, done.stderr
    for query, found in [("école", "ÉCOLE Ωμέγα"), ("ÉCO ΩΜΈΓΑ", "ÉCOLE Ωμέγα"), ("привет", "Привет Straße"),
                         ("STRASSE", None), ("straße", "Привет Straße"), ("łÓdŹ", "Łódź İstanbul"), ("istanbul", "Łódź İstanbul")]:
        browser.get(url(site, "folded/search.html?q=") + quote(query))
        assert [title for title, _, _ in search_results(browser)] == ([found] if found else []), query


@pytest.mark.slow
def test_a_query_of_a_site_of_a_hundred_thousand_notes_loads_little(site, browser):
    # The bench's notes (bench/site_floor.py): what each query loads is its words' shards and
    # the chunks of the notes it shows, however large the site.
    sys.path.insert(0, str(ROOT / "bench"))
    from site_floor import make_tree
    make_tree(site[0] / "large-sources", 100_000, "roam")
    done = subprocess.run([str(TAMSEL), str(site[0] / "large-sources"), "-d", str(site[0] / "large"), "--page", "--index"],
                          capture_output=True, timeout=600)
    assert done.returncode == 0, done.stderr
    for query in ["note 123", "first", "the next", "t7", "see 4567", "nothing"]:
        site[1].requested.clear()
        browser.get(url(site, "large/search.html?q=") + quote(query))
        found = search_results(browser)
        loaded = sum((site[0] / unquote(path).lstrip("/")).stat().st_size for path in site[1].requested if "/search/" in path)
        assert loaded <= 300 * 1024, (query, loaded)
        assert len(found) == (0 if query == "nothing" else 20 if query not in ("see 4567",) else 11), query


def test_without_script_the_search_says_it_needs_one(site, browser):
    linked_site(site, "searched-plain")
    browser.execute_cdp_cmd("Emulation.setScriptExecutionDisabled", {"value": True})
    try:
        browser.get(url(site, "searched-plain/search.html?q=garden"))
        assert browser.find_element("id", "said").text.startswith("Search needs script")
        assert browser.find_elements("css selector", "#results li") == []
    finally:
        browser.execute_cdp_cmd("Emulation.setScriptExecutionDisabled", {"value": False})


def test_without_script_the_index_shows_every_note_and_no_box(site, browser):
    linked_site(site, "linked-plain")
    browser.execute_cdp_cmd("Emulation.setScriptExecutionDisabled", {"value": True})
    try:
        browser.get(url(site, "linked-plain/sitemap.html"))
        assert not browser.find_element("id", "filter").is_displayed()
        assert not browser.find_element("id", "order").is_displayed()
        names = [a.text for a in browser.find_elements("css selector", "ul.index li.note a")]
        assert sorted(names) == ["A day", "Garden", "Home", "roof"]
        assert all(a.is_displayed() for a in browser.find_elements("css selector", "ul.index li.note a"))
    finally:
        browser.execute_cdp_cmd("Emulation.setScriptExecutionDisabled", {"value": False})


def test_the_header_shows_one_separator_between_its_links(site, browser):
    # A note three folders down: Home · Index · Tags · a / b / c, each separator once.
    sources = site[0] / "deep-sources"
    (sources / "a" / "b" / "c").mkdir(parents=True, exist_ok=True)
    (sources / "a" / "b" / "c" / "n.org").write_text("* Deep #x\n", encoding="utf-8")
    (sources / "index.org").write_text("* Home\n", encoding="utf-8")
    done = subprocess.run([str(TAMSEL), str(sources), "-d", str(site[0] / "deep"), "--page", "--index"],
                          capture_output=True, timeout=120)
    assert done.returncode == 0, done.stderr
    browser.get(url(site, "deep/a/b/c/n.html"))
    nav = browser.find_element("css selector", "nav.site")
    shown = browser.execute_script("""
      const before = (e) => { const c = getComputedStyle(e, '::before').content; return c === 'none' ? '' : JSON.parse(c); };
      const walk = (node) => Array.from(node.childNodes).map((n) =>
        n.nodeType === Node.TEXT_NODE ? n.textContent : before(n) + walk(n)).join('');
      return walk(arguments[0]);""", nav)
    assert shown == "Home\u00b7Index\u00b7Tags\u00b7a / b / c"
