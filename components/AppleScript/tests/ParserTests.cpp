// The tree: every node carries a source range inside its parent's, statements carry the
// range of their own text, and labeled handler calls parse by the definitions they call.

#include "engine/Parser.h"
#include "engine/UnicodeText.h"

#include <gtest/gtest.h>

using namespace AppleScript;

namespace {

// Walks the tree depth first, holding each node against the range of its direct parent rather than
// the root's. The checks are EXPECTs, so one bad range does not stop the walk and the rest of the
// tree is still reported.
void CheckRanges(const Node& node, SourceRange parent, int32_t sourceLength, int& count)
{
    ++count;
    EXPECT_LE(node.range.start, node.range.end) << int(node.kind);
    EXPECT_GE(node.range.start, parent.start) << int(node.kind);
    EXPECT_LE(node.range.end, parent.end) << int(node.kind);
    EXPECT_LE(node.range.end, sourceLength);
    // A child slot can be null, so it is tested before it is dereferenced and adds nothing to the
    // count.
    for (const auto& child : node.children)
        if (child)
            CheckRanges(*child, node.range, sourceLength, count);
}

// One script that mixes many statement and expression forms. Only the kinds of node it produces
// get their ranges checked, so new syntax needs a line here.
const char16_t* kSample = u"property p : {1, 2.5, \"x\"}\n"
                          u"script S\n\tproperty parent : me\n\ton go of x at y given z:w\n\t\treturn x\n\tend go\nend script\n"
                          u"on f(a, b) -- comment\n\tif a > b then\n\t\treturn a's item 1\n\telse if a = b then\n\t\treturn {k:b}\n"
                          u"\tend if\nend f\n"
                          u"set {m, n} to {item 1 of p, text 2 thru 3 of \"abcd\"}\n"
                          u"repeat with i from 1 to 3 by 1\n\tset end of p to i ^ 2 as text\nend repeat\n"
                          u"repeat with x in p\n\ttry\n\t\terror \"e\" number 3 from x\n\ton error m number n\n\t\tlog m\n\tend try\nend repeat\n"
                          u"tell S to go of 1 at 2 given z:3\n"
                          u"considering case\n\tset t to \"A\" is not in {\"a\"} and not (1 ≥ 2)\nend considering\n"
                          u"copy a reference to my p to q\n"
                          u"set d to (current date) - 3 * days\n";

}  // namespace

TEST(Parser, EveryNodeHasASourceRangeInsideItsParent)
{
    auto program = CompileSource(kSample);
    int count = 0;
    auto length = int32_t(program->source.size());
    CheckRanges(*program->root, {0, length}, length, count);
    // Guards against an empty pass: a tree that lost most of its nodes would satisfy every range
    // check above.
    EXPECT_GT(count, 100);
}

TEST(Parser, StatementRangesCoverTheirText)
{
    auto program = CompileSource(u"set x to 1\r\n  if x then\r\n    beep\r\n  end if");
    const auto& statements = program->root->children;
    ASSERT_EQ(statements.size(), 2u);
    auto text = [&](const Node& n) { return program->source.substr(n.range.start, n.range.length()); };
    EXPECT_EQ(text(*statements[0]), u"set x to 1");
    // The range starts at offset 14, after ten characters, a two-unit line end and two spaces of
    // indentation. Line ends inside the statement stay as written.
    EXPECT_EQ(text(*statements[1]), u"if x then\r\n    beep\r\n  end if");
    // The if node's second child is its body, whose first child is the beep statement.
    const Node& inner = *statements[1]->child(1)->child(0);
    EXPECT_EQ(text(inner), u"beep");
}

TEST(Parser, OperatorPrecedence)
{
    // 1 + 2 * 3 ^ 2 & "x" as text = "19.0x" or false, read back through the tree's shape.
    auto program = CompileSource(u"1 + 2 * 3 ^ 2 & \"x\" as text = \"19.0x\" or false");
    const Node& orNode = *program->root->child(0)->child(0);
    ASSERT_EQ(orNode.kind, NodeKind::Binary);
    EXPECT_EQ(BinaryOp(orNode.op), BinaryOp::Or);
    const Node& equal = *orNode.child(0);
    EXPECT_EQ(BinaryOp(equal.op), BinaryOp::Equal);
    // The coercion sits above the concatenation, so "as text" applies to all of 19.0 & "x" and not
    // to "x" alone.
    const Node& coerce = *equal.child(0);
    ASSERT_EQ(coerce.kind, NodeKind::Coerce);
    const Node& concat = *coerce.child(0);
    EXPECT_EQ(BinaryOp(concat.op), BinaryOp::Concatenate);
    const Node& add = *concat.child(0);
    EXPECT_EQ(BinaryOp(add.op), BinaryOp::Add);
    const Node& multiply = *add.child(1);
    EXPECT_EQ(BinaryOp(multiply.op), BinaryOp::Multiply);
    EXPECT_EQ(BinaryOp(multiply.child(1)->op), BinaryOp::Power);
}

TEST(Parser, LabeledCallsParseByTheDefinitionEvenBeforeIt)
{
    // The call comes before its handler, so the labels must be known before the first line is
    // parsed.
    auto program = CompileSource(u"move of 1 onto 2\non move of a onto b\nend move");
    const Node& call = *program->root->child(0)->child(0);
    ASSERT_EQ(call.kind, NodeKind::LabeledCall);
    // The value after "of" has an empty label.
    EXPECT_EQ(call.labels(), (std::vector<std::u16string>{u"", u"onto"}));
}
