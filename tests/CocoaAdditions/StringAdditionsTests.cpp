// String additions: canonical, absolute and relative paths, URL encodings, quoted spaces, the
// last line, comparison without case and spaces, paragraph ranges and replacement.

#include "CocoaAdditions/QVXStringAdditions.h"

#include <QDir>

#include <gtest/gtest.h>

#include <cerrno>

using namespace QVX;

namespace {

QStringList Components(const QString& path)
{
    return QDir::cleanPath(path).split(QLatin1Char('/'), Qt::SkipEmptyParts);
}

}  // namespace

TEST(PathAdditions, CanonicalComponents)
{
    EXPECT_EQ(CanonPathComponents("/a/b/../../c"), QStringList({"/", "c"}));
    EXPECT_EQ(CanonPathComponents("/a/./b//c/"), QStringList({"/", "a", "b", "c"}));
    EXPECT_EQ(CanonPathComponents("/../a"), QStringList({"/", "a"}));
    EXPECT_EQ(CanonPathComponents("/"), QStringList({"/"}));
    EXPECT_EQ(CanonPathComponents("~/Scripts"), QStringList({"/"}) + Components(QDir::homePath()) + QStringList({"Scripts"}));

    // A relative path starts from the current working folder, and may climb out of it.
    const QStringList here = QStringList({"/"}) + Components(QDir::currentPath());
    EXPECT_EQ(CanonPathComponents("x/./y"), here + QStringList({"x", "y"}));
    EXPECT_EQ(CanonPathComponents("../z"), here.mid(0, here.size() - 1) + QStringList({"z"}));

    EXPECT_EQ(CanonPathComponentsRelativeTo("c/../d", "/a/b"), QStringList({"/", "a", "b", "d"}));
    EXPECT_EQ(CanonPathComponentsRelativeTo("../../../x", "/a/b"), QStringList({"/", "x"}));
    EXPECT_EQ(CanonPathComponentsRelativeTo("c", "a/b"), std::nullopt);
}

TEST(PathAdditions, AbsolutePaths)
{
    EXPECT_EQ(StringByMakingPathAbsoluteWithBase("img/a.png", "/doc/folder"), "/doc/folder/img/a.png");
    EXPECT_EQ(StringByMakingPathAbsoluteWithBase("../img", "/doc/folder/"), "/doc/img");
    EXPECT_EQ(StringByMakingPathAbsoluteWithBase("..", "/"), "/");
    // An absolute path is already where it is.
    EXPECT_EQ(StringByMakingPathAbsoluteWithBase("/etc/../etc/hosts", "/doc"), "/etc/hosts");

    errno = 0;
    EXPECT_TRUE(StringByMakingPathAbsoluteWithBase("img", "doc").isNull());
    EXPECT_EQ(errno, EINVAL);
}

TEST(PathAdditions, RelativePaths)
{
    struct Case {
        const char* path;
        const char* base;
        const char* relative;
    };
    const Case cases[] = {
        {"/a/x", "/a/b/c/file", "../../x"},
        {"/a/b/img", "/a/b/file", "img"},
        {"/a/b/file", "/a/b/file", ""},
        {"/a/b/c/d/e", "/a/b/file", "c/d/e"},
        {"/x/y", "/a/file", "../x/y"},
        {"/a/b/../x", "/a/./file", "x"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(StringByMakingPathRelativeTo(c.path, c.base), QString::fromUtf8(c.relative)) << c.path << " from " << c.base;

    errno = 0;
    EXPECT_TRUE(StringByMakingPathRelativeTo("/a/b", "a/file").isNull());
    EXPECT_EQ(errno, EINVAL);
}

TEST(StringAdditions, URLEncodings)
{
    struct Case {
        QString text;
        const char* utf8;
        const char* latin1;
    };
    const Case cases[] = {
        {QString::fromUtf8("a b&é"), "a+b%26%C3%A9", "a+b%26%E9"},
        {QString::fromUtf8("é"), "%C3%A9", "%E9"},
        {QString(QChar(0x20AC)), "%E2%82%AC", "%3F"},
        // A character beyond the basic plane is one four-byte sequence; a lone surrogate has
        // no UTF-8 form and stands for the replacement character.
        {QString::fromUtf8("\xF0\x9F\x98\x80"), "%F0%9F%98%80", "%3F"},
        {QString(QChar(0xD800)) + "x", "%EF%BF%BDx", "%3Fx"},
        {"Az09-_.~", "Az09-_.~", "Az09-_.~"},
        {"a/b?c=d#e%", "a%2Fb%3Fc%3Dd%23e%25", "a%2Fb%3Fc%3Dd%23e%25"},
        {"", "", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(URLEncodedUTF8String(c.text), QString::fromLatin1(c.utf8)) << c.utf8;
        EXPECT_EQ(URLEncodedISOLatin1String(c.text), QString::fromLatin1(c.latin1)) << c.latin1;
    }
    EXPECT_EQ(URLEncodingForUTF8Character(U' '), "+");
    EXPECT_EQ(URLEncodingForISOLatin1Character(0xFF), "%FF");

    EXPECT_EQ(ISOLatin1EncodedCString(QString::fromUtf8("é€")), QByteArray("\xE9?"));
    EXPECT_EQ(StringWithISOLatin1EncodedCString(QByteArray("\xE9")), QString::fromUtf8("é"));
}

TEST(StringAdditions, LinesQuotesAndComparison)
{
    EXPECT_EQ(LastLine("one\ntwo"), "two");
    EXPECT_EQ(LastLine("one\n"), "");
    EXPECT_EQ(LastLine(""), "");
    EXPECT_EQ(LastLine("single"), "single");
    EXPECT_TRUE(EndsWithStatusMessage("earlier\nbob: is away now", "away now", "bob"));
    EXPECT_FALSE(EndsWithStatusMessage("bob: is away now\n", "away now", "bob"));
    EXPECT_FALSE(EndsWithStatusMessage("alice: is away now", "away now", "bob"));

    EXPECT_EQ(StringByRemovingQuotesAndSpaces("say \"hi there\" now"), "say hi&SP&there now");
    EXPECT_EQ(StringByRemovingQuotesAndSpaces("\"a b\" \"c d"), "a&SP&b c&SP&d");

    EXPECT_EQ(CaseAndSpaceInsensitiveCompare("Foo Bar", "foobar"), 0);
    EXPECT_LT(CaseAndSpaceInsensitiveCompare("abc", "A B D"), 0);
    EXPECT_GT(CaseAndSpaceInsensitiveCompare("b", "A"), 0);

    EXPECT_EQ(StringByRemovingNonAlphaNum(QString::fromUtf8("Héllo, wörld_42!")), "Helloworld_42");

    // Replaced text is not searched again; an empty target replaces nothing.
    EXPECT_EQ(StringByReplacingAllOccurancesOf("aaaa", "aa", "a"), "aa");
    EXPECT_EQ(StringByReplacingAllOccurancesOf("abab", "b", "bb"), "abbabb");
    EXPECT_EQ(StringByReplacingAllOccurancesOf("abc", "", "x"), "abc");
}

TEST(StringAdditions, ParagraphContentRange)
{
    using AppKit::TextRange;
    struct Case {
        QString text;
        TextRange range;
        TextRange expected;
    };
    const Case cases[] = {
        {"one\ntwo\nthree", {5, 0}, {4, 3}},
        {"one\ntwo\nthree", {1, 5}, {0, 7}},
        {"one\ntwo\nthree", {3, 1}, {0, 3}},     // the line feed belongs to its paragraph
        {"one\ntwo\nthree", {9, 2}, {8, 5}},     // the last paragraph has no terminator
        {"one\ntwo\nthree", {13, 0}, {8, 5}},
        {"a\r\nb\r\nc", {1, 2}, {0, 1}},         // CR LF is one terminator
        {"a\r\nb\r\nc", {2, 2}, {0, 4}},
        {QString("a") + QChar(0x2029) + "b", {2, 1}, {2, 1}},
        {"", {0, 0}, {0, 0}},
        {"ab\n", {3, 0}, {3, 0}},
        {"abc", {2, 40}, {0, 3}},                // clipped to the text
    };
    for (const Case& c : cases) {
        const TextRange range = ParagraphContentRangeForRange(c.text, c.range);
        EXPECT_EQ(range, c.expected) << c.text.toStdString() << " at " << c.range.location << "," << c.range.length
                                     << " gave " << range.location << "," << range.length;
    }
}
