/*
 * Builds a tree from XML events by giving each open element its own processor, which writes into
 * that element's node. TreeParser's overloads lead to ParseInto, which runs a fresh Parser with a
 * root processor on the stack over the caller's tree. The document element becomes a named child
 * of that tree, and what was read before a failure stays in it.
 */
#include "dictionary/XMLTree.h"

#include <cstring>

namespace QVX::XML {

namespace {

bool IsWhitespace(XMLChar c)
{
    return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r';
}

// Folds the first string alone, so the second must be given in lower case.
bool EqualsIgnoringCase(const XMLChar* a, const char* b)
{
    for (; *a != 0 && *b != 0; ++a, ++b) {
        XMLChar x = *a;
        if (x >= u'A' && x <= u'Z')
            x = XMLChar(x - u'A' + u'a');
        if (x != XMLChar(*b))
            return false;
    }
    return *a == 0 && *b == 0;
}

// Fills one node; child processors are owned by themselves and go at their element's end.
class XMLTreeProcessor : public NoopProcessor {
public:
    XMLTreeProcessor(Tree* node, bool preserve, bool owned)
        : mNode(node), mPreserve(preserve), mOwned(owned)
    {
    }

    IProcessor* XMLElement(const XMLChar* name, const AttributeMap& attributes) override
    {
        Tree& entry = (*mNode)[name];
        entry.items.emplace_back();
        // The pointer stays good while the element is open, because its parent adds no further
        // item until the element has ended.
        Tree* element = &entry.items.back();
        for (const auto& [key, value] : attributes) {
            (*element)[key].text = value;
            if (EqualsIgnoringCase(key, "xml-space"))
                mPreserve = EqualsIgnoringCase(value, "preserve");
        }
        return new XMLTreeProcessor(element, false, true);
    }

    void XMLData(const XMLChar* data, long length, bool) override
    {
        const XMLChar* begin = data;
        const XMLChar* end = data + length;
        if (!mPreserve) {
            while (begin < end && IsWhitespace(*begin))
                ++begin;
            while (end > begin && IsWhitespace(end[-1]))
                --end;
        }
        // A piece of nothing but whitespace is dropped here, so it adds no separator.
        if (begin == end)
            return;
        if (mNode->text.empty()) {
            mNode->text.assign(begin, end);
        } else {
            // Trimmed pieces are joined by one space: "one" and then "two" give "one two".
            if (!mPreserve)
                mNode->text.push_back(u' ');
            mNode->text.append(begin, end);
        }
    }

    void XMLClose(const XMLChar*) override
    {
        // Children are made with new and end here; the root processor lives on the stack of
        // ParseInto and must not be deleted.
        if (mOwned)
            delete this;
    }

    // A parse that fails pops the unfinished children with a null name: they go then.
    void XMLElementClosed(const XMLChar* name) override
    {
        // A real name means that a nested element ended while this one is still open.
        if (name == nullptr && mOwned)
            delete this;
    }

private:
    Tree* mNode;
    bool mPreserve;
    bool mOwned;
};

template <class Source>
void ParseInto(Tree* root, Source&& parse)
{
    XMLTreeProcessor processor(root, false, false);
    Parser parser;
    parse(parser, &processor);
}

}  // namespace

void TreeParser::Parse(const char* text)
{
    // The text must be null-terminated, and a zero byte inside it ends the document there.
    Parse(text, std::strlen(text));
}

void TreeParser::Parse(const char* bytes, std::size_t length)
{
    ParseInto(mRoot, [&](Parser& p, IProcessor* r) { p.Parse(r, bytes, length); });
}

void TreeParser::Parse(const XMLChar* units, std::size_t length)
{
    ParseInto(mRoot, [&](Parser& p, IProcessor* r) { p.Parse(r, units, length); });
}

void TreeParser::Parse(const std::string& bytes)
{
    Parse(bytes.data(), bytes.size());
}

void TreeParser::Parse(const std::u16string& units)
{
    Parse(units.data(), units.size());
}

void TreeParser::Parse(std::istream& stream)
{
    ParseInto(mRoot, [&](Parser& p, IProcessor* r) { p.Parse(r, stream); });
}

}  // namespace QVX::XML
