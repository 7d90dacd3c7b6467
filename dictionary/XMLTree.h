#pragma once
// A tree builder over the event reader: each element becomes a node; elements of one name
// under one parent are the items of the parent's named child of that name, attributes are
// named children holding their value as text.

#include "dictionary/XMLParser.h"

#include <istream>
#include <map>
#include <string>
#include <vector>

namespace QVX::XML {

template <class Char>
class basic_Tree {
public:
    using String = std::basic_string<Char>;

    virtual ~basic_Tree() = default;
    basic_Tree() = default;
    basic_Tree(const basic_Tree&) = default;
    basic_Tree& operator=(const basic_Tree&) = default;

    // The named child, inserted empty when missing.
    basic_Tree& operator[](const String& name) { return children[name]; }

    String text;
    std::map<String, basic_Tree> children;
    std::vector<basic_Tree> items;
};

using Tree = basic_Tree<XMLChar>;

class TreeParser {
public:
    explicit TreeParser(Tree* root) : mRoot(root) {}
    virtual ~TreeParser() = default;

    virtual void Parse(const char* text);
    virtual void Parse(const char* bytes, std::size_t length);
    virtual void Parse(const XMLChar* units, std::size_t length);
    virtual void Parse(const std::string& bytes);
    virtual void Parse(const std::u16string& units);
    virtual void Parse(std::istream& stream);

private:
    Tree* mRoot;
};

}  // namespace QVX::XML
