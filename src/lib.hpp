// The converter library: outline text in, HTML list fragment out. This is its chief header:
// it includes every header a user of the library needs. Each lies beside its source, in the
// folder of the part it belongs to:
//
//   tree/     the grammar `OrgParser` and the tree path: a line parsed on its own into a
//             tree of `ParseNode`s (`OrgParser::parse`, `parse`), or the failure of a parse.
//             It reads a line as the rules do, node by node.
//   html/     the item renderer both paths write with (`html` walks a tree into it, the
//             converter its recognizer's views), the percent-encoder, and the output's
//             `Buffer` and writer.
//   onepass/  the one-pass converter behind `parse_file` and `OutlineStream`: byte classes
//             read off the grammar, vector scanning, a line recognizer that decides what the
//             grammar decides without building a tree, and the `LineReader` that feeds it.
//   check/    --check's findings: the lines that begin with a star but make no item, and why.
//
// Each folder includes only those above it in this list (and text.hpp, which all share), so
// the dependencies run one way.
#pragma once

#include "check/check.hpp"
#include "html/buffer.hpp"
#include "html/item.hpp"
#include "html/percent_encoding.hpp"
#include "onepass/line_reader.hpp"
#include "onepass/outline.hpp"
#include "text.hpp"
#include "tree/parser.hpp"
