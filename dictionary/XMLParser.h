#pragma once
// The event reader over expat: a stack of processors (XMLProcessor.h) receives the events of
// one document. The processor on top receives every event; a start tag may hand the
// element's content to a new processor, which is popped again at the element's end.
//
// Expat here is built for UTF-8; the harness turns every name, value and text into UTF-16
// before a processor sees it. Namespaced names arrive as "uri:local". External entities,
// the external DTD subset included, are never loaded, and expat's protection against
// entity amplification stays on.

#include "dictionary/XMLProcessor.h"

#include <cstddef>
#include <deque>
#include <istream>
#include <stack>
#include <string>
#include <vector>

typedef struct XML_ParserStruct* XML_Parser;

namespace QVX::XML {

// The handler side of a parse. Expat's callbacks call these operations unless a processor
// failed earlier in the run (the aborted flag), in which case the events are dropped.
class ParserHarness {
public:
    virtual ~ParserHarness() = default;
    // Called before each chunk of a stream; false ends the parse as a success.
    virtual bool Progress(unsigned long bytesRead);
    // `attributes`: name, value, name, value, ..., null.
    virtual void XMLStartElement(const XMLChar* name, const XMLChar** attributes) = 0;
    virtual void XMLEndElement(const XMLChar* name) = 0;
    virtual void XMLCharacterData(const XMLChar* data, int length) = 0;
    virtual void XMLNotationDecl(const XMLChar* name, const XMLChar* base,
                                 const XMLChar* systemId, const XMLChar* publicId) = 0;
    virtual void XMLUnparsedEntityDecl(const XMLChar* name, const XMLChar* base,
                                       const XMLChar* systemId, const XMLChar* publicId,
                                       const XMLChar* notationName) = 0;
    virtual void XMLDefaultContent(const XMLChar* text, int length) = 0;
    virtual void XMLComment(const XMLChar* text) = 0;
    virtual void XMLStartCDATA() = 0;
    virtual void XMLEndCDATA() = 0;
    virtual void XMLStartNamespace(const XMLChar* prefix, const XMLChar* uri) = 0;
    virtual void XMLEndNamespace(const XMLChar* prefix) = 0;
    virtual void XMLProcessingInstructions(const XMLChar* target, const XMLChar* data) = 0;
    virtual int XMLNotStandalone();
    virtual void XMLStartDoctypeDecl(const XMLChar* name, const XMLChar* systemId,
                                     const XMLChar* publicId, int hasInternalSubset) = 0;
    virtual void XMLEndDoctypeDecl() = 0;
    // Expat reported a malformed document.
    virtual void XMLError(const char* message, long line, long column) = 0;

    bool mAborted = false;
};

class Parser : public ParserHarness {
public:
    Parser() = default;
    Parser(const Parser&) = delete;
    Parser& operator=(const Parser&) = delete;

    // Each throws Exception for a malformed document and AbortedException when a processor
    // failed; other exceptions pass unchanged. The caller owns `root`.
    void Parse(IProcessor* root, const char* bytes, std::size_t length);
    void Parse(IProcessor* root, const XMLChar* units, std::size_t length);
    void Parse(IProcessor* root, const std::string& bytes);
    void Parse(IProcessor* root, const std::u16string& units);
    // Read in chunks to its end; a stream that fails before its end is a malformed document.
    void Parse(IProcessor* root, std::istream& stream);

    // Expat's current position while a parse runs; -1 outside a parse.
    void GetPosition(long* line, long* column) const;

    void XMLStartElement(const XMLChar* name, const XMLChar** attributes) override;
    void XMLEndElement(const XMLChar* name) override;
    void XMLCharacterData(const XMLChar* data, int length) override;
    void XMLNotationDecl(const XMLChar* name, const XMLChar* base, const XMLChar* systemId,
                         const XMLChar* publicId) override;
    void XMLUnparsedEntityDecl(const XMLChar* name, const XMLChar* base,
                               const XMLChar* systemId, const XMLChar* publicId,
                               const XMLChar* notationName) override;
    void XMLDefaultContent(const XMLChar* text, int length) override;
    void XMLComment(const XMLChar* text) override;
    void XMLStartCDATA() override;
    void XMLEndCDATA() override;
    void XMLStartNamespace(const XMLChar* prefix, const XMLChar* uri) override;
    void XMLEndNamespace(const XMLChar* prefix) override;
    void XMLProcessingInstructions(const XMLChar* target, const XMLChar* data) override;
    int XMLNotStandalone() override;
    void XMLStartDoctypeDecl(const XMLChar* name, const XMLChar* systemId,
                             const XMLChar* publicId, int hasInternalSubset) override;
    void XMLEndDoctypeDecl() override;
    void XMLError(const char* message, long line, long column) override;

private:
    class Run;
    template <class Feed>
    void ParseWith(IProcessor* root, Feed&& feed);
    void CleanUpStack();

    bool mInCDATA = false;
    std::stack<IProcessor*, std::deque<IProcessor*>> mStack;
    XML_Parser mExpat = nullptr;   // only while a parse runs
};

}  // namespace QVX::XML
