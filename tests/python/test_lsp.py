"""tamsel --lsp, driven by a language server client (pytest-lsp, on pygls), which also checks
each answer against the protocol: the findings of --check as diagnostics, kept as the note is
edited, the outline, where links and tags lead, completion and hover; and, through raw
frames, what a client sends wrong."""

import json
import subprocess
import time
from pathlib import Path

import pytest
import pytest_lsp
from lsprotocol import types
from pytest_lsp import ClientServerConfig, LanguageClient

from cli import TAMSEL, tamsel

@pytest_lsp.fixture(config=ClientServerConfig(server_command=[str(TAMSEL), "--lsp"]))
async def client(lsp_client: LanguageClient):
    yield lsp_client
    await lsp_client.shutdown_session()


def notes(root, files):
    for name, text in files.items():
        path = root / name
        path.parent.mkdir(parents=True, exist_ok=True)
        path.write_text(text, encoding="utf-8")
    return root


async def start(client, root, encodings=("utf-8", "utf-16")):
    capabilities = types.ClientCapabilities(
        general=types.GeneralClientCapabilities(position_encodings=list(encodings)),
        workspace=types.WorkspaceClientCapabilities(
            did_change_watched_files=types.DidChangeWatchedFilesClientCapabilities(dynamic_registration=False)))
    return await client.initialize_session(types.InitializeParams(
        capabilities=capabilities, root_uri=root.as_uri(),
        workspace_folders=[types.WorkspaceFolder(uri=root.as_uri(), name="notes")]))


async def opened(client, path, text=None):
    """The diagnostics of `path`, opened (as `text` where given)."""
    client.text_document_did_open(types.DidOpenTextDocumentParams(text_document=types.TextDocumentItem(
        uri=path.as_uri(), language_id="org", version=1,
        text=path.read_text(encoding="utf-8") if text is None else text)))
    await client.wait_for_notification(types.TEXT_DOCUMENT_PUBLISH_DIAGNOSTICS)
    return client.diagnostics[path.as_uri()]


def spans(diagnostics):
    return sorted((d.code, d.range.start.line, d.range.start.character, d.range.end.character, d.severity)
                  for d in diagnostics)


def doc(path):
    return types.TextDocumentIdentifier(uri=path.as_uri())


NOTE = "#+TITLE: Jardín\n* Beds #garden\nhéllo [[file:missing.org][gône]]\n**** too deep\n*bold* words\n"


@pytest.mark.parametrize("encodings, column", [(("utf-8", "utf-16"), 7), (("utf-16",), 6), ((), 6)])
async def test_findings_are_those_of_check_at_their_places_in_the_agreed_encoding(client, tmp_path, encodings,
                                                                                  column):
    root = notes(tmp_path, {"a.org": NOTE})
    result = await start(client, root, encodings)
    assert result.capabilities.position_encoding == ("utf-8" if "utf-8" in encodings else "utf-16")
    found = await opened(client, root / "a.org")
    # "héllo " is 6 units of UTF-16 and 7 bytes of UTF-8 before the link.
    link_end = column + len("[[file:missing.org][gône]]") + (1 if column == 7 else 0)
    assert spans(found) == [("E102", 3, 0, 4, types.DiagnosticSeverity.Error),
                            ("W201", 4, 1, 2, types.DiagnosticSeverity.Warning),
                            ("W301", 2, column, link_end, types.DiagnosticSeverity.Warning)]
    assert {d.message for d in found if d.code == "W301"} == {"links to the note missing.org, which does not exist"}
    # The same codes and lines as tamsel --check says.
    done = tamsel("--check", root / "a.org")
    assert sorted(line.rsplit("[", 1)[1].rstrip("]") for line in done.stderr.decode().splitlines()[:-1]) == \
        ["E102", "W201", "W301"]


# Edits as an editor sends them, incremental or whole, each with the codes found after it.
EDITS = [
    ("a fourth star made a third", [((3, 0), (3, 1), "")], {"W201", "W301"}),
    ("the link mended", [((2, 14), (2, 21), "b")], {"W201"}),
    ("a line of text before all", [((0, 0), (0, 0), "text\n")], {"W201"}),
    ("a suppression above the bold line", [((5, 0), (5, 0), "# tamsel: ignore W201\n")], set()),
    ("a suppression that silences nothing", [((0, 0), (0, 0), "# tamsel: ignore E102\n")], {"W401"}),
    ("the whole note sent again", [(None, None, "* fine\n")], set()),
    ("two changes in one message", [(None, None, "* a\n"), ((0, 3), (0, 3), "\n**** b")], {"E102"}),
]


async def test_findings_follow_each_edit(client, tmp_path):
    root = notes(tmp_path, {"a.org": NOTE, "b.org": "* b\n"})
    await start(client, root)
    await opened(client, root / "a.org")
    for version, (what, changes, codes) in enumerate(EDITS, start=2):
        content = [types.TextDocumentContentChangePartial(
                       range=types.Range(start=types.Position(*start), end=types.Position(*end)), text=text)
                   if start is not None else types.TextDocumentContentChangeWholeDocument(text=text)
                   for start, end, text in changes]
        client.text_document_did_change(types.DidChangeTextDocumentParams(
            text_document=types.VersionedTextDocumentIdentifier(uri=(root / "a.org").as_uri(), version=version),
            content_changes=content))
        await client.wait_for_notification(types.TEXT_DOCUMENT_PUBLISH_DIAGNOSTICS)
        assert {d.code for d in client.diagnostics[(root / "a.org").as_uri()]} == codes, what


async def test_settings_of_the_repository_govern_the_findings(client, tmp_path):
    root = notes(tmp_path, {".git/HEAD": "", ".tamsel.toml": '[check]\nignore = ["E1", "W2"]\n', "a.org": NOTE})
    await start(client, root)
    assert {d.code for d in await opened(client, root / "a.org")} == {"W301"}
    (root / ".tamsel.toml").write_text("[check\n")
    client.text_document_did_change(types.DidChangeTextDocumentParams(
        text_document=types.VersionedTextDocumentIdentifier(uri=(root / "a.org").as_uri(), version=2),
        content_changes=[types.TextDocumentContentChangeWholeDocument(text=NOTE)]))
    await client.wait_for_notification(types.TEXT_DOCUMENT_PUBLISH_DIAGNOSTICS)
    [broken] = client.diagnostics[(root / "a.org").as_uri()]
    assert ".tamsel.toml:1" in broken.message


async def test_a_note_made_on_the_disk_mends_the_links_to_it(client, tmp_path):
    root = notes(tmp_path, {"a.org": NOTE})
    await start(client, root)
    assert "W301" in {d.code for d in await opened(client, root / "a.org")}
    notes(root, {"missing.org": "* here now\n"})
    client.workspace_did_change_watched_files(types.DidChangeWatchedFilesParams(
        changes=[types.FileEvent(uri=(root / "missing.org").as_uri(), type=types.FileChangeType.Created)]))
    await client.wait_for_notification(types.TEXT_DOCUMENT_PUBLISH_DIAGNOSTICS)
    assert "W301" not in {d.code for d in client.diagnostics[(root / "a.org").as_uri()]}


async def test_outline_nests_headings_by_level_and_folds_their_sections(client, tmp_path):
    text = "#+TITLE: T\n* One\ntext\n** One.a\n*** One.a.i\n\n* Two\n** Two.a\nmore\n\n"
    root = notes(tmp_path, {"a.org": text})
    await start(client, root)
    await opened(client, root / "a.org")
    symbols = await client.text_document_document_symbol_async(
        types.DocumentSymbolParams(text_document=doc(root / "a.org")))

    def tree(items):
        return [(s.name, s.range.start.line, s.range.end.line, tree(s.children or [])) for s in items]

    assert tree(symbols) == [("One", 1, 5, [("One.a", 3, 5, [("One.a.i", 4, 5, [])])]),
                             ("Two", 6, 10, [("Two.a", 7, 10, [])])]
    folds = await client.text_document_folding_range_async(
        types.FoldingRangeParams(text_document=doc(root / "a.org")))
    assert sorted((f.start_line, f.end_line) for f in folds) == [(1, 4), (3, 4), (6, 8), (7, 8)]


DEFINITIONS = [
    ("[[file:sub/b.org][b]]", "sub/b.org", 0),
    ("[[sub/b.org]]", "sub/b.org", 0),
    ("[[./sub/b.org::*Second][b]]", "sub/b.org", 5),
    ("[[id:6F1C-b][b]]", "sub/b.org", 0),
    ("[[file:gone.org][gone]]", None, None),
    ("[[https://example.org][web]]", None, None),
]


@pytest.mark.parametrize("link, target, line", DEFINITIONS)
async def test_definition_of_a_link_is_its_note(client, tmp_path, link, target, line):
    root = notes(tmp_path, {"a.org": f"* ünï {link} after\n",
                            "sub/b.org": ":PROPERTIES:\n:ID: 6F1C-b\n:END:\n#+title: Bee\n* First\n* Second #x\n"})
    await start(client, root)
    await opened(client, root / "a.org")
    found = await client.text_document_definition_async(types.DefinitionParams(
        text_document=doc(root / "a.org"), position=types.Position(line=0, character=len("* ünï [[") + 2)))
    if target is None:
        assert not found
    else:
        found = found if isinstance(found, list) else [found]
        assert [(f.uri, f.range.start.line) for f in found] == [((root / target).as_uri(), line)]


async def test_definition_of_a_hashtag_is_every_heading_that_holds_it(client, tmp_path):
    root = notes(tmp_path, {"a.org": "* Beds #garden\n* Other #gardening\n",
                            "b.org": "text #garden\n* Pond #garden and #fish\n", "c.org": "* Nothing\n"})
    await start(client, root)
    await opened(client, root / "a.org")
    found = await client.text_document_definition_async(types.DefinitionParams(
        text_document=doc(root / "a.org"), position=types.Position(line=0, character=10)))
    assert sorted((f.uri, f.range.start.line) for f in found) == \
        [((root / "a.org").as_uri(), 0), ((root / "b.org").as_uri(), 1)]


COMPLETIONS = [
    ("[[", ["Bee", "Pond notes"]),
    ("[[file:", ["Bee", "Pond notes"]),
    ("[[po", ["Pond notes"]),
    ("[[file:sub", ["Bee"]),
    ("* Beds #ga", ["garden", "gardening"]),
    ("* Beds #GAR", ["garden", "gardening"]),
    ("* Beds #", ["fish", "garden", "gardening"]),
    ("word#ga", []),
    ("[[file:pond.org::*", ["Pond #gardening #fish #garden", "Reeds"]),
    ("[[pond.org::*re", ["Reeds"]),
    ("[[::*", ["Own heading"]),
    ("[[*ow", ["Own heading"]),
]


@pytest.mark.parametrize("typed, labels", COMPLETIONS)
async def test_completion_offers_notes_after_brackets_and_tags_after_a_hash(client, tmp_path, typed, labels):
    root = notes(tmp_path, {"a.org": typed + "\n* Own heading\n", "sub/b.org": "#+title: Bee\n* x #garden\n",
                            "pond.org": "#+TITLE: Pond notes\n* Pond #gardening #fish #garden\n** Reeds\n"})
    await start(client, root)
    await opened(client, root / "a.org")
    done = await client.text_document_completion_async(types.CompletionParams(
        text_document=doc(root / "a.org"), position=types.Position(line=0, character=len(typed))))
    assert sorted(item.label for item in done.items) == labels
    for item in done.items:
        if typed.startswith("[[") and "*" in typed:
            assert item.text_edit.new_text == item.label
            assert item.text_edit.range.start.character == typed.index("*") + 1
        elif typed.startswith("[["):
            assert item.text_edit.new_text in ("file:sub/b.org", "file:pond.org")
            assert item.text_edit.range.start.character == 2
        else:
            assert item.text_edit.new_text == item.label


async def test_hover_shows_a_links_note_and_a_findings_explanation(client, tmp_path):
    root = notes(tmp_path, {"a.org": "* See [[file:b.org][b]]\n**** deep\n",
                            "b.org": "#+TITLE: The bee\n* First\n* Second\n"})
    await start(client, root)
    await opened(client, root / "a.org")
    on_link = await client.text_document_hover_async(types.HoverParams(
        text_document=doc(root / "a.org"), position=types.Position(line=0, character=9)))
    assert "**The bee**" in on_link.contents.value and "- First\n- Second" in on_link.contents.value
    on_finding = await client.text_document_hover_async(types.HoverParams(
        text_document=doc(root / "a.org"), position=types.Position(line=1, character=2)))
    assert tamsel("--explain", "e102").stdout.decode() in on_finding.contents.value
    nothing = await client.text_document_hover_async(types.HoverParams(
        text_document=doc(root / "a.org"), position=types.Position(line=5, character=0)))
    assert nothing is None


def test_explain_says_each_code_at_length_and_refuses_an_unknown_one():
    for code in ("E101", "E102", "E103", "E104", "W201", "W301", "W302", "W303", "W304", "W305", "W401", "W402"):
        done = tamsel("--explain", code)
        assert done.returncode == 0 and done.stdout.decode().startswith(code + " ("), code
        assert f"# tamsel: ignore {code}" in done.stdout.decode()
    done = tamsel("--explain", "E999")
    assert done.returncode == 2 and b"no code 'E999'" in done.stderr
    # SARIF's rules carry the same explanation, for the viewers that show it.
    rules = json.loads(tamsel("--check", "--output-format", "sarif", "-", stdin=b"* a\n").stdout)[
        "runs"][0]["tool"]["driver"]["rules"]
    assert {rule["id"]: rule["fullDescription"]["text"] for rule in rules} == \
        {code: tamsel("--explain", code).stdout.decode() for code in (rule["id"] for rule in rules)}


def frame(message):
    body = message if isinstance(message, bytes) else json.dumps(message).encode()
    return b"Content-Length: %d\r\n\r\n" % len(body) + body


def frames_of(output):
    messages = []
    while output:
        head, _, rest = output.partition(b"\r\n\r\n")
        length = int(head.split(b":")[1])
        messages.append(json.loads(rest[:length]))
        output = rest[length:]
    return messages


INITIALIZE = frame({"jsonrpc": "2.0", "id": 1, "method": "initialize", "params": {"capabilities": {}}})
SHUTDOWN_EXIT = frame({"jsonrpc": "2.0", "id": 99, "method": "shutdown"}) + frame({"jsonrpc": "2.0", "method": "exit"})

# What a client may send wrong, what it gets back (the error codes of its answers, by id),
# and how the server ends.
MALFORMED = [
    ("no Content-Length", b"Content-Type: x\r\n\r\n{}", {}, 1, b"without a Content-Length"),
    ("a huge Content-Length", b"Content-Length: 99999999999999999\r\n\r\n", {}, 1, b"more than 64 MB"),
    ("a number too large for any", b"Content-Length: 999999999999999999999999\r\n\r\n", {}, 1, b"no number"),
    ("a non-numeric Content-Length", b"Content-Length: ten\r\n\r\n", {}, 1, b"no number"),
    ("a body cut short", INITIALIZE + b"Content-Length: 50\r\n\r\n{}", {1: None}, 1, b"ended within a frame"),
    ("a header line without end", b"Content-Length: 1" + b"0" * 5000, {}, 1, b"header line of more than"),
    ("invalid JSON, then more", INITIALIZE + frame(b"{nope") + SHUTDOWN_EXIT, {1: None, None: -32700, 99: None},
     0, b""),
    ("JSON nested a million deep", INITIALIZE + frame(b"[" * 1_000_000) + SHUTDOWN_EXIT,
     {1: None, None: -32700, 99: None}, 0, b""),
    ("an unknown method", INITIALIZE + frame({"jsonrpc": "2.0", "id": 2, "method": "tamsel/nothing"}) + SHUTDOWN_EXIT,
     {1: None, 2: -32601, 99: None}, 0, b""),
    ("a request before initialize", frame({"jsonrpc": "2.0", "id": 2, "method": "textDocument/hover"}) + INITIALIZE
     + SHUTDOWN_EXIT, {2: -32002, 1: None, 99: None}, 0, b""),
    ("params of the wrong shape", INITIALIZE + frame({"jsonrpc": "2.0", "id": 3, "method": "textDocument/hover",
                                                     "params": {"textDocument": 5}}) + SHUTDOWN_EXIT,
     {1: None, 3: -32602, 99: None}, 0, b""),
    ("a request for a note not open", INITIALIZE + frame({
        "jsonrpc": "2.0", "id": 4, "method": "textDocument/documentSymbol",
        "params": {"textDocument": {"uri": "file:///nowhere.org"}}}) + SHUTDOWN_EXIT,
     {1: None, 4: -32602, 99: None}, 0, b""),
    ("a quick fix of a diagnostic that lacks fields", INITIALIZE + frame({
        "jsonrpc": "2.0", "method": "textDocument/didOpen", "params": {"textDocument": {
            "uri": "file:///nowhere/a.org", "languageId": "org", "version": 1, "text": "# tamsel: ignore W2\n"}}})
     + frame({"jsonrpc": "2.0", "id": 5, "method": "textDocument/codeAction", "params": {
         "textDocument": {"uri": "file:///nowhere/a.org"}, "range": {},
         "context": {"diagnostics": [{"source": "tamsel", "code": "W401", "range": {"start": {"line": 0}}}]}}})
     + SHUTDOWN_EXIT, {1: None, None: None, 5: -32602, 99: None}, 0, b""),
    ("exit without shutdown", INITIALIZE + frame({"jsonrpc": "2.0", "method": "exit"}), {1: None}, 1, b""),
    ("a client that goes", INITIALIZE, {1: None}, 1, b""),
    ("LF alone ending the header", b"Content-Length: 2\n\n[]" + INITIALIZE.replace(b"\r\n", b"\n") + SHUTDOWN_EXIT,
     {None: -32600, 1: None, 99: None}, 0, b""),
]


@pytest.mark.parametrize("what, sent, answers, status, said", MALFORMED, ids=[m[0] for m in MALFORMED])
def test_what_a_client_sends_wrong_gets_the_protocols_error_or_a_clean_end(what, sent, answers, status, said):
    done = subprocess.run([TAMSEL, "--lsp"], input=sent, capture_output=True, timeout=30)
    got = {message.get("id"): message.get("error", {}).get("code") for message in frames_of(done.stdout)}
    assert got == answers, what
    assert done.returncode == status, (what, done.stderr)
    assert said in done.stderr, (what, done.stderr)


def test_the_server_ends_at_once_on_exit():
    server = subprocess.Popen([TAMSEL, "--lsp"], stdin=subprocess.PIPE, stdout=subprocess.PIPE)
    server.stdin.write(INITIALIZE)
    server.stdin.flush()
    server.stdout.readline()
    server.stdin.write(SHUTDOWN_EXIT)
    server.stdin.flush()
    # Its input left open: the server ends on `exit`, not at the end of its input.
    assert server.wait(timeout=5) == 0
    server.stdin.close()
    server.stdout.close()


LINKED = {
    "b.org": "#+title: Bee\n* Bee #garden\n",
    "a.org": "* See [[file:b.org][the bee]] and [[b.org]]\ntext [[./b.org::*Bee][there]]\n",
    "sub/c.org": "* Up [[file:../b.org][bee]] #garden\n* By id [[id:B-1][bee]]\n",
    "d.org": "* Nothing [[file:bee.org][not it]] [[https://b.org][web]]\n",
}


async def test_references_of_a_note_are_the_links_to_it_and_of_a_tag_its_headings(client, tmp_path):
    root = notes(tmp_path, {**LINKED, "b.org": ":PROPERTIES:\n:ID: B-1\n:END:\n" + LINKED["b.org"]})
    await start(client, root)
    await opened(client, root / "b.org")
    await opened(client, root / "a.org")
    expected = [("a.org", 0, 8), ("a.org", 0, 36), ("a.org", 1, 7), ("sub/c.org", 0, 7), ("sub/c.org", 1, 10)]

    async def references(path, line, character):
        found = await client.text_document_references_async(types.ReferenceParams(
            text_document=doc(root / path), position=types.Position(line=line, character=character),
            context=types.ReferenceContext(include_declaration=False)))
        return sorted((str(Path(f.uri.removeprefix("file://")).relative_to(root)), f.range.start.line,
                       f.range.start.character) for f in found)

    assert await references("b.org", 0, 3) == expected  # on the note's first line
    assert await references("a.org", 0, 12) == expected  # on a link to it
    assert await references("b.org", 4, 8) == [("b.org", 4, 7), ("sub/c.org", 0, 29)]  # on its tag


async def test_renaming_a_tag_renames_it_in_every_heading_and_file_tag(client, tmp_path):
    root = notes(tmp_path, {"a.org": "#+FILETAGS: :garden:x:\n* One #garden #gardening\n",
                            "b.org": "* Two #garden\ntext #garden\n"})
    await start(client, root)
    await opened(client, root / "b.org")
    edit = await client.text_document_rename_async(types.RenameParams(
        text_document=doc(root / "b.org"), position=types.Position(line=0, character=8), new_name="#yard"))
    changes = {Path(uri.removeprefix("file://")).name: sorted((e.range.start.line, e.range.start.character,
                                                               e.range.end.character, e.new_text) for e in edits)
               for uri, edits in edit.changes.items()}
    assert changes == {"a.org": [(0, 13, 19, "yard"), (1, 7, 13, "yard")], "b.org": [(0, 7, 13, "yard")]}
    with pytest.raises(Exception, match="letters and digits"):
        await client.text_document_rename_async(types.RenameParams(
            text_document=doc(root / "b.org"), position=types.Position(line=0, character=8), new_name="a b"))


def applied(text, edits):
    """`text` with the `edits` (UTF-8 positions) made, the last first."""
    lines = text.splitlines(keepends=True)
    offset = lambda p: sum(len(l.encode()) for l in lines[:p.line]) + p.character
    data = text.encode()
    for e in sorted(edits, key=lambda e: offset(e.range.start), reverse=True):
        data = data[:offset(e.range.start)] + e.new_text.encode() + data[offset(e.range.end):]
    return data.decode()


async def test_renaming_a_note_mends_every_link_to_it_and_its_own(client, tmp_path):
    root = notes(tmp_path, {**LINKED, "b.org": "#+title: Bee\n* Bee [[file:d.org][d]] [[sub/c.org]] [[id:X]]\n"})
    await start(client, root)
    edit = await client.workspace_will_rename_files_async(types.RenameFilesParams(files=[types.FileRename(
        old_uri=(root / "b.org").as_uri(), new_uri=(root / "deep/er/bee.org").as_uri())]))
    texts = {Path(uri.removeprefix("file://")).relative_to(root).as_posix():
             applied((root / Path(uri.removeprefix("file://")).relative_to(root)).read_text(), edits)
             for uri, edits in edit.changes.items()}
    assert texts == {
        "a.org": "* See [[file:deep/er/bee.org][the bee]] and [[deep/er/bee.org]]\n"
                 "text [[./deep/er/bee.org::*Bee][there]]\n",
        "sub/c.org": "* Up [[file:../deep/er/bee.org][bee]] #garden\n* By id [[id:B-1][bee]]\n",
        "b.org": "#+title: Bee\n* Bee [[file:../../d.org][d]] [[../../sub/c.org]] [[id:X]]\n",
    }


async def test_quick_fixes_silence_a_finding_or_drop_a_suppression_that_silences_nothing(client, tmp_path):
    text = "**** deep\n# tamsel: ignore W201\n**** deeper\n# tamsel: ignore E102 W301\n**** deepest\n"
    root = notes(tmp_path, {"a.org": text})
    await start(client, root)
    found = {(d.code, d.range.start.line): d for d in await opened(client, root / "a.org")}
    assert set(found) == {("E102", 0), ("W401", 1), ("E102", 2), ("W401", 3)}

    async def fixed(diagnostic):
        [action] = await client.text_document_code_action_async(types.CodeActionParams(
            text_document=doc(root / "a.org"), range=diagnostic.range,
            context=types.CodeActionContext(diagnostics=[diagnostic])))
        return applied(text, action.edit.changes[(root / "a.org").as_uri()])

    assert await fixed(found["E102", 0]) == "# tamsel: ignore E102\n" + text
    assert (await fixed(found["E102", 2])).splitlines()[1] == "# tamsel: ignore W201 E102"
    assert await fixed(found["W401", 1]) == text.replace("# tamsel: ignore W201\n", "")
    assert (await fixed(found["W401", 3])).splitlines()[3] == "# tamsel: ignore E102"


def test_stdin_filename_checks_a_buffer_as_the_file_it_will_be(tmp_path):
    notes(tmp_path, {".git/HEAD": "", ".tamsel.toml": '[check]\nignore = ["E102"]\n', "notes/b.org": "* b\n"})
    buffer = b"* x [[file:b.org][b]] [[file:c.org][c]]\n**** deep\n"
    done = tamsel("--check", "--stdin-filename", "notes/new.org", stdin=buffer, cwd=tmp_path)
    assert done.stderr.decode().splitlines()[0] == \
        "notes/new.org:1:23: warning: links to the note notes/c.org, which does not exist [W301]"
    assert done.returncode == 0
    as_json = json.loads(tamsel("--check", "--stdin-filename", "notes/new.org", "--output-format", "json", "-",
                                stdin=buffer, cwd=tmp_path).stdout)
    assert [(f["path"], f["code"]) for f in as_json] == [("notes/new.org", "W301")]
    refused = tamsel("--check", "--stdin-filename", "notes/new.org", "notes/b.org", stdin=buffer, cwd=tmp_path)
    assert refused.returncode == 2 and b"--stdin-filename names standard input" in refused.stderr


# Notes before and after --check --fix: what silences nothing is taken out, and nothing else.
FIXES = [
    ("a comment of one name", "# tamsel: ignore W201\n* fine\n", "* fine\n"),
    ("one name of two", "# tamsel: ignore E102 W301\n**** deep\n", "# tamsel: ignore E102\n**** deep\n"),
    ("the whole file's", "#+TAMSEL_IGNORE: E103\n* fine\n", "* fine\n"),
    ("CRLF lines and a mark", "\ufeff# tamsel: ignore  W2 E102\r\n**** deep\r\n", "\ufeff# tamsel: ignore E102\r\n**** deep\r\n"),
    ("the last line without its end", "* fine\n# tamsel: ignore E1", "* fine\n"),
    ("nothing to mend", "# tamsel: ignore E102\n**** deep\n", None),
]


@pytest.mark.parametrize("what, before, after", FIXES, ids=[f[0] for f in FIXES])
def test_fix_takes_out_what_silences_nothing_and_keeps_the_notes_mode(tmp_path, what, before, after):
    note = tmp_path / "a.org"
    note.write_bytes(before.encode())
    note.chmod(0o640)
    stamp = note.stat()
    done = tamsel("--check", "--fix", note)
    assert note.read_bytes() == (after or before).encode(), what
    assert b"W401" not in done.stderr
    assert (b"mended: took out" in done.stderr) == (after is not None)
    if after is None:
        assert note.stat().st_mtime_ns == stamp.st_mtime_ns and note.stat().st_ino == stamp.st_ino
    assert note.stat().st_mode & 0o777 == 0o640
    assert [p.name for p in tmp_path.iterdir()] == ["a.org"]  # no temporary file left


def test_fix_mends_no_link_and_no_file_of_other_names(tmp_path):
    (tmp_path / "real.org").write_text("# tamsel: ignore W201\n* fine\n")
    (tmp_path / "link.org").symlink_to("real.org")
    (tmp_path / "hard.org").hardlink_to(tmp_path / "real.org")
    for name, why in [("link.org", b"a symbolic link"), ("hard.org", b"other names (hard links)")]:
        done = tamsel("--check", "--fix", tmp_path / name)
        assert done.returncode == 2 and why in done.stderr, name
        assert b"W401" in done.stderr, name  # its findings are reported still
    assert (tmp_path / "real.org").read_text() == "# tamsel: ignore W201\n* fine\n"
    assert (tmp_path / "link.org").is_symlink()
    done = tamsel("--check", "--fix", "-", stdin=b"# tamsel: ignore W201\n* fine\n")
    assert b"W401" in done.stderr  # standard input is reported, as there is no file to mend


async def test_workspace_symbols_are_the_notes_by_title_and_path(client, tmp_path):
    root = notes(tmp_path, {"a.org": "#+TITLE: Garden plans\n* x\n", "sub/pond.org": "#+title: Pond\n",
                            "sub/garden-tools.org": "* y\n", ".hidden/garden.org": "* z\n"})
    await start(client, root)
    found = await client.workspace_symbol_async(types.WorkspaceSymbolParams(query="GARDEN"))
    assert sorted((s.name, s.container_name, s.location.uri) for s in found) == [
        ("Garden plans", "a.org", (root / "a.org").as_uri()),
        ("garden-tools", "sub/garden-tools.org", (root / "sub/garden-tools.org").as_uri())]
