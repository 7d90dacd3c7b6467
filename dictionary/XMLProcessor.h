#pragma once
// The event side of the program's XML reader: the processor interface that receives the
// events of one element's content, the do-nothing processor every processor derives from,
// the attribute map and the two exceptions of the layer. All text reaching a processor is
// UTF-16, null-terminated unless a length is given.

#include <map>
#include <memory_resource>

namespace QVX::XML {

using XMLChar = char16_t;

// Orders two null-terminated strings by code unit, a prefix before the longer string.
template <class Char>
struct XML_CharLess {
    bool operator()(const Char* a, const Char* b) const
    {
        while (*a != 0 && *a == *b) {
            ++a;
            ++b;
        }
        return *a < *b;
    }
};

// Attribute name to value; both point into the parser's buffers and live only for the call
// that receives the map (whose nodes live in the parser's scratch memory as well).
using AttributeMap = std::pmr::map<const XMLChar*, const XMLChar*, XML_CharLess<XMLChar>>;

// A malformed document: expat's error text and the position (-1 when not known).
struct Exception {
    const char* message;
    long line;
    long column;
};

// A processor failed while the document was read; the rest of the document was ignored.
struct AbortedException {};

class Parser;

class IProcessor {
public:
    virtual ~IProcessor() = default;
    // The end tag of an element whose content this processor received.
    virtual void XMLClose(const XMLChar* name) = 0;
    // A start tag: the processor of the element's content, or null to keep this one.
    virtual IProcessor* XMLElement(const XMLChar* name, const AttributeMap& attributes) = 0;
    // The processor above this one was popped after the end tag `name`; null during clean-up.
    virtual void XMLElementClosed(const XMLChar* name) = 0;
    virtual void XMLData(const XMLChar* data, long length, bool cdata) = 0;
    virtual void XMLComment(const XMLChar* text) = 0;
    virtual void XMLNotationDecl(const XMLChar* name, const XMLChar* base,
                                 const XMLChar* systemId, const XMLChar* publicId) = 0;
    virtual void XMLUnparsedEntityDecl(const XMLChar* name, const XMLChar* base,
                                       const XMLChar* systemId, const XMLChar* publicId,
                                       const XMLChar* notationName) = 0;
    virtual void XMLDefaultContent(const XMLChar* text, int length) = 0;
    virtual void XMLStartNamespace(const XMLChar* prefix, const XMLChar* uri) = 0;
    virtual void XMLEndNamespace(const XMLChar* prefix) = 0;
    virtual void XMLProcessingInstructions(const XMLChar* target, const XMLChar* data) = 0;
    // 0 makes the parse fail with "document is not standalone".
    virtual int XMLNotStandalone() = 0;
    virtual void XMLStartDoctypeDecl(const XMLChar* name, const XMLChar* systemId,
                                     const XMLChar* publicId, int hasInternalSubset) = 0;
    virtual void XMLEndDoctypeDecl() = 0;
    virtual void XMLSetParser(Parser* parser) = 0;
};

class NoopProcessor : public IProcessor {
public:
    void XMLClose(const XMLChar*) override {}
    IProcessor* XMLElement(const XMLChar*, const AttributeMap&) override { return nullptr; }
    void XMLElementClosed(const XMLChar*) override {}
    void XMLData(const XMLChar*, long, bool) override {}
    void XMLComment(const XMLChar*) override {}
    void XMLNotationDecl(const XMLChar*, const XMLChar*, const XMLChar*, const XMLChar*) override {}
    void XMLUnparsedEntityDecl(const XMLChar*, const XMLChar*, const XMLChar*, const XMLChar*,
                               const XMLChar*) override {}
    void XMLDefaultContent(const XMLChar*, int) override {}
    void XMLStartNamespace(const XMLChar*, const XMLChar*) override {}
    void XMLEndNamespace(const XMLChar*) override {}
    void XMLProcessingInstructions(const XMLChar*, const XMLChar*) override {}
    int XMLNotStandalone() override { return 1; }
    void XMLStartDoctypeDecl(const XMLChar*, const XMLChar*, const XMLChar*, int) override {}
    void XMLEndDoctypeDecl() override {}
    void XMLSetParser(Parser*) override {}
};

}  // namespace QVX::XML
