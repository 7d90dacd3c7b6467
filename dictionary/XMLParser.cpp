// The expat side of the event reader: one Run per parse owns the expat parser, turns its
// UTF-8 callbacks into UTF-16 calls on the harness, and keeps processors' failures from
// unwinding through expat.

#include "dictionary/XMLParser.h"

#include "dictionary/MacRomanEncoding.h"

#include <expat.h>

#include <algorithm>
#include <cstring>
#include <exception>
#include <limits>
#include <memory>
#include <memory_resource>

namespace QVX::XML {

namespace {

// Expat hands out valid UTF-8 only, so the decoder need not check for malformed input.
void AppendUTF16(const char* text, std::size_t length, std::vector<XMLChar>& out)
{
    const std::size_t start = out.size();
    out.resize(start + length);   // never more units than bytes
    XMLChar* write = out.data() + start;
    // Read as unsigned, so that bytes from 0x80 up compare and shift as positive numbers.
    const auto* s = reinterpret_cast<const unsigned char*>(text);
    const auto* end = s + length;
    while (s < end) {
        unsigned c = *s;
        if (c < 0x80) {
            *write++ = XMLChar(c);
            ++s;
            continue;
        }
        // Here count is the number of continuation bytes, and the mask keeps the lead byte's
        // payload bits. For E2 82 AC count is 2 and the mask 0x0F, so point goes from 0x2 to 0x82
        // to 0x20AC, one unit.
        unsigned count = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : 1;
        unsigned point = c & (0x3F >> count);
        ++s;
        for (unsigned i = 0; i < count && s < end; ++i, ++s)
            point = (point << 6) | (*s & 0x3F);
        // Beyond 16 bits a surrogate pair is written: 0x1F600 leaves 0xF600, which gives 0xD83D
        // and 0xDE00. Four bytes become two units, still within the room reserved.
        if (point >= 0x10000) {
            point -= 0x10000;
            *write++ = XMLChar(0xD800 + (point >> 10));
            *write++ = XMLChar(0xDC00 + (point & 0x3FF));
        } else {
            *write++ = XMLChar(point);
        }
    }
    // Drops the unused tail, so that the terminator or the next string lands directly behind this
    // text.
    out.resize(std::size_t(write - out.data()));
}

// Folds ASCII letters by hand, so the result does not depend on the locale. The last test rejects
// a string that is merely a prefix of the other.
bool EqualsIgnoringCase(const char* a, const char* b)
{
    for (; *a != 0 && *b != 0; ++a, ++b) {
        char x = *a, y = *b;
        if (x >= 'A' && x <= 'Z')
            x = char(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z')
            y = char(y - 'A' + 'a');
        if (x != y)
            return false;
    }
    return *a == 0 && *b == 0;
}

}  // namespace

// One expat parser for one parse, freed on every path.
class Parser::Run {
public:
    // The handlers are static and get back to this object through the user data, so it must stay
    // at one address while expat runs. No encoding is named, which leaves expat to find it from
    // the document.
    explicit Run(Parser& owner) : mOwner(owner)
    {
        mExpat = XML_ParserCreateNS(nullptr, ':');
        if (mExpat == nullptr)
            throw std::bad_alloc();
        XML_SetUserData(mExpat, this);
        // Makes expat pass external parameter entities and the external DTD subset to
        // ExternalEntity, which skips them.
        XML_SetParamEntityParsing(mExpat, XML_PARAM_ENTITY_PARSING_ALWAYS);
        XML_SetElementHandler(mExpat, StartElement, EndElement);
        XML_SetCharacterDataHandler(mExpat, CharacterData);
        XML_SetProcessingInstructionHandler(mExpat, ProcessingInstruction);
        XML_SetCommentHandler(mExpat, Comment);
        XML_SetCdataSectionHandler(mExpat, StartCDATA, EndCDATA);
        // The Expand variant keeps internal entities expanding into character data;
        // XML_SetDefaultHandler would switch that off and pass the references on as they stand.
        XML_SetDefaultHandlerExpand(mExpat, DefaultContent);
        XML_SetDoctypeDeclHandler(mExpat, StartDoctype, EndDoctype);
        XML_SetUnparsedEntityDeclHandler(mExpat, UnparsedEntity);
        XML_SetNotationDeclHandler(mExpat, Notation);
        XML_SetNamespaceDeclHandler(mExpat, StartNamespace, EndNamespace);
        XML_SetNotStandaloneHandler(mExpat, NotStandalone);
        XML_SetExternalEntityRefHandler(mExpat, ExternalEntity);
        XML_SetUnknownEncodingHandler(mExpat, UnknownEncoding, nullptr);
        // Gives GetPosition the live parser for as long as this Run exists.
        mOwner.mExpat = mExpat;
    }
    ~Run()
    {
        // Cleared before the parser is freed, so GetPosition answers -1 from here on instead of
        // reading a dead parser.
        mOwner.mExpat = nullptr;
        XML_ParserFree(mExpat);
    }
    Run(const Run&) = delete;
    Run& operator=(const Run&) = delete;

    // Feeds bytes; on an expat error reports it through the harness (which throws).
    void Feed(const char* bytes, std::size_t length, bool isFinal)
    {
        // XML_Parse takes an int length, so larger input is cut up: 2.5 GiB goes in as pieces of
        // 1, 1 and 0.5 GiB, and the last one alone may carry the final flag.
        constexpr std::size_t kLargest = std::size_t(1) << 30;
        // The body runs once even for zero bytes, because expat must still be told that the
        // document has ended.
        do {
            const std::size_t piece = std::min(length, kLargest);
            const bool last = isFinal && piece == length;
            if (XML_Parse(mExpat, bytes, int(piece), last) == XML_STATUS_ERROR)
                ReportError();
            bytes += piece;
            length -= piece;
        } while (length > 0);
    }

    // Called after XML_Parse has returned, so the exception thrown by XMLError does not cross
    // expat's frames. The message is one of expat's static strings and outlives the parser.
    void ReportError()
    {
        mOwner.XMLError(XML_ErrorString(XML_GetErrorCode(mExpat)),
                        long(XML_GetCurrentLineNumber(mExpat)),
                        long(XML_GetCurrentColumnNumber(mExpat)));
    }

private:
    // Converted strings of one callback; pointers stay valid until the next callback.
    void Convert(const char* text)
    {
        // Offsets are stored rather than pointers, since a later Convert in the same callback may
        // move the buffer.
        mStarts.push_back(mBuffer.size());
        if (text == nullptr) {
            // Keeps an absent string apart from an empty one, which gets a real offset to its
            // terminator.
            mStarts.back() = kNull;
            return;
        }
        AppendUTF16(text, std::strlen(text), mBuffer);
        mBuffer.push_back(0);
    }
    void Begin()
    {
        mBuffer.clear();
        mStarts.clear();
    }
    const XMLChar* At(std::size_t index) const
    {
        // To be called once all strings of the callback are converted; a further Convert could
        // leave the returned pointer dangling.
        return mStarts[index] == kNull ? nullptr : mBuffer.data() + mStarts[index];
    }

    // Runs one harness operation unless the parse already failed; any exception only marks
    // the parse as failed, since it must not unwind through expat.
    template <class Call>
    static void Dispatch(void* data, Call&& call)
    {
        auto* run = static_cast<Run*>(data);
        if (run->mOwner.mAborted)
            return;
        try {
            call(*run);
        } catch (...) {
            run->mOwner.mAborted = true;
        }
    }

    static void StartElement(void* data, const XML_Char* name, const XML_Char** atts)
    {
        Dispatch(data, [&](Run& run) {
            run.Begin();
            run.Convert(name);
            std::size_t count = 0;
            for (; atts[count] != nullptr; ++count)
                run.Convert(atts[count]);
            run.mPointers.clear();
            // Index 0 is the element name, so the attribute strings start at 1. Their pointers are
            // taken in a second pass, when the buffer no longer grows.
            for (std::size_t i = 1; i <= count; ++i)
                run.mPointers.push_back(run.At(i));
            run.mPointers.push_back(nullptr);
            run.mOwner.XMLStartElement(run.At(0), run.mPointers.data());
        });
    }
    static void EndElement(void* data, const XML_Char* name)
    {
        Dispatch(data, [&](Run& run) {
            run.Begin();
            run.Convert(name);
            run.mOwner.XMLEndElement(run.At(0));
        });
    }
    static void CharacterData(void* data, const XML_Char* text, int length)
    {
        Dispatch(data, [&](Run& run) {
            run.Begin();
            // Expat's text is not null-terminated here and comes with a byte count, so Convert
            // cannot be used. The terminator added below is left out of the length passed on,
            // which counts UTF-16 units.
            AppendUTF16(text, std::size_t(length), run.mBuffer);
            run.mBuffer.push_back(0);
            run.mOwner.XMLCharacterData(run.mBuffer.data(), int(run.mBuffer.size() - 1));
        });
    }
    static void ProcessingInstruction(void* data, const XML_Char* target, const XML_Char* text)
    {
        Dispatch(data, [&](Run& run) {
            run.Begin();
            run.Convert(target);
            run.Convert(text);
            run.mOwner.XMLProcessingInstructions(run.At(0), run.At(1));
        });
    }
    static void Comment(void* data, const XML_Char* text)
    {
        Dispatch(data, [&](Run& run) {
            run.Begin();
            run.Convert(text);
            run.mOwner.XMLComment(run.At(0));
        });
    }
    static void StartCDATA(void* data)
    {
        Dispatch(data, [](Run& run) { run.mOwner.XMLStartCDATA(); });
    }
    static void EndCDATA(void* data)
    {
        Dispatch(data, [](Run& run) { run.mOwner.XMLEndCDATA(); });
    }
    static void DefaultContent(void* data, const XML_Char* text, int length)
    {
        Dispatch(data, [&](Run& run) {
            run.Begin();
            AppendUTF16(text, std::size_t(length), run.mBuffer);
            run.mBuffer.push_back(0);
            run.mOwner.XMLDefaultContent(run.mBuffer.data(), int(run.mBuffer.size() - 1));
        });
    }
    static void StartDoctype(void* data, const XML_Char* name, const XML_Char* systemId,
                             const XML_Char* publicId, int hasInternalSubset)
    {
        Dispatch(data, [&](Run& run) {
            run.Begin();
            run.Convert(name);
            run.Convert(systemId);
            run.Convert(publicId);
            run.mOwner.XMLStartDoctypeDecl(run.At(0), run.At(1), run.At(2), hasInternalSubset);
        });
    }
    static void EndDoctype(void* data)
    {
        Dispatch(data, [](Run& run) { run.mOwner.XMLEndDoctypeDecl(); });
    }
    static void UnparsedEntity(void* data, const XML_Char* name, const XML_Char* base,
                               const XML_Char* systemId, const XML_Char* publicId,
                               const XML_Char* notationName)
    {
        Dispatch(data, [&](Run& run) {
            run.Begin();
            run.Convert(name);
            run.Convert(base);
            run.Convert(systemId);
            run.Convert(publicId);
            run.Convert(notationName);
            run.mOwner.XMLUnparsedEntityDecl(run.At(0), run.At(1), run.At(2), run.At(3),
                                             run.At(4));
        });
    }
    static void Notation(void* data, const XML_Char* name, const XML_Char* base,
                         const XML_Char* systemId, const XML_Char* publicId)
    {
        Dispatch(data, [&](Run& run) {
            run.Begin();
            run.Convert(name);
            run.Convert(base);
            run.Convert(systemId);
            run.Convert(publicId);
            run.mOwner.XMLNotationDecl(run.At(0), run.At(1), run.At(2), run.At(3));
        });
    }
    static void StartNamespace(void* data, const XML_Char* prefix, const XML_Char* uri)
    {
        Dispatch(data, [&](Run& run) {
            run.Begin();
            // The prefix is null for a default namespace, and the URI is null where a declaration
            // is undone; both reach the processor as null.
            run.Convert(prefix);
            run.Convert(uri);
            run.mOwner.XMLStartNamespace(run.At(0), run.At(1));
        });
    }
    static void EndNamespace(void* data, const XML_Char* prefix)
    {
        Dispatch(data, [&](Run& run) {
            run.Begin();
            run.Convert(prefix);
            run.mOwner.XMLEndNamespace(run.At(0));
        });
    }
    static int NotStandalone(void* data)
    {
        // This answer stands when the event is dropped or the processor throws, so expat carries
        // on and the failure is reported through mAborted instead.
        int answer = 1;
        Dispatch(data, [&](Run& run) { answer = run.mOwner.XMLNotStandalone(); });
        return answer;
    }
    // External entities (the external DTD subset too) are never read.
    static int ExternalEntity(XML_Parser, const XML_Char*, const XML_Char*, const XML_Char*,
                              const XML_Char*)
    {
        // Success without creating a sub-parser tells expat that the reference was dealt with, so
        // parsing goes on with the entity's content left out. An error status would end the parse.
        return XML_STATUS_OK;
    }
    // Expat asks here about an encoding it does not support itself. Refusing makes the parse fail
    // with an unknown-encoding error.
    static int UnknownEncoding(void*, const XML_Char* name, XML_Encoding* info)
    {
        if (name == nullptr || !EqualsIgnoringCase(name, "MacRoman"))
            return XML_STATUS_ERROR;
        // An int counter is needed, as an unsigned char would wrap from 255 to 0 and never end the
        // loop.
        for (int byte = 0; byte < 256; ++byte)
            info->map[byte] = int(MacRomanToUnicode(static_cast<unsigned char>(byte)));
        // Each byte maps straight to one character, so no convert function is needed and there is
        // nothing to release.
        info->data = nullptr;
        info->convert = nullptr;
        info->release = nullptr;
        return XML_STATUS_OK;
    }

    // No string can start at this offset, so it can mark a null one.
    static constexpr std::size_t kNull = std::numeric_limits<std::size_t>::max();

    Parser& mOwner;
    XML_Parser mExpat = nullptr;
    // These three vectors are cleared and refilled by the callbacks, which reuses their capacity
    // from event to event.
    std::vector<XMLChar> mBuffer;
    std::vector<std::size_t> mStarts;
    std::vector<const XMLChar*> mPointers;
};

bool ParserHarness::Progress(unsigned long)
{
    return true;
}

int ParserHarness::XMLNotStandalone()
{
    return 1;
}

// Frames one parse: the root goes to the bottom of the stack, feed runs while a Run is alive, and
// the stack is emptied whatever happens. A false result from feed means that a processor failed.
template <class Feed>
void Parser::ParseWith(IProcessor* root, Feed&& feed)
{
    mInCDATA = false;
    mStack.push(root);
    try {
        // Inside the try block, so a root that throws here is still taken off the stack.
        root->XMLSetParser(this);
        bool succeeded;
        {
            // The inner scope frees expat before the stack is cleaned up, so processors closed by
            // the clean-up get -1 from GetPosition.
            Run run(*this);
            mAborted = false;
            try {
                succeeded = feed(run);
            } catch (Exception& error) {
                // Stream errors are raised with -1 for both values; the position is filled in
                // here, while expat still exists. The error is caught by reference, so the rethrow
                // carries the change.
                if (error.line == -1 || error.column == -1) {
                    long line = -1, column = -1;
                    GetPosition(&line, &column);
                    if (error.line == -1)
                        error.line = line;
                    if (error.column == -1)
                        error.column = column;
                }
                throw;
            }
        }
        // After a complete document just the root is left. When Progress ended the parse early,
        // the processors of open elements are still there and get closed.
        CleanUpStack();
        if (!succeeded)
            throw AbortedException();
    } catch (...) {
        // The stack is already empty when the exception came from the clean-up above or from the
        // abort.
        if (!mStack.empty())
            CleanUpStack();
        throw;
    }
}

// Unlike a normal end tag, this notifies the popped processor itself, with a null name. A
// processor that kept nested elements is on the stack once per element and hears null for each of
// those entries, except the bottom one.
void Parser::CleanUpStack()
{
    std::exception_ptr failure;
    while (mStack.size() > 1) {
        IProcessor* top = mStack.top();
        // Popped before the call, because the processor may delete itself in it.
        mStack.pop();
        try {
            top->XMLElementClosed(nullptr);
        } catch (...) {
            // The first failure is kept and the loop goes on, so one throwing processor does not
            // stop the others from being told.
            if (!failure)
                failure = std::current_exception();
        }
    }
    if (!mStack.empty())
        mStack.pop();
    if (failure)
        std::rethrow_exception(failure);
}

void Parser::Parse(IProcessor* root, const char* bytes, std::size_t length)
{
    ParseWith(root, [&](Run& run) {
        run.Feed(bytes, length, true);
        return !mAborted;
    });
}

void Parser::Parse(IProcessor* root, const XMLChar* units, std::size_t length)
{
    // The units go in as raw bytes in the machine's own order; expat recognises UTF-16 from the
    // bytes.
    Parse(root, reinterpret_cast<const char*>(units), length * sizeof(XMLChar));
}

void Parser::Parse(IProcessor* root, const std::string& bytes)
{
    Parse(root, bytes.data(), bytes.size());
}

void Parser::Parse(IProcessor* root, const std::u16string& units)
{
    Parse(root, units.data(), units.size());
}

void Parser::Parse(IProcessor* root, std::istream& stream)
{
    ParseWith(root, [&](Run& run) {
        char buffer[4096];
        unsigned long total = 0;
        for (;;) {
            if (!stream.good()) {
                // Only a clean end of the stream finishes the document; anything else would
                // pass a truncated document off as complete.
                if (!stream.eof())
                    XMLError("error reading the document", -1, -1);
                return !mAborted;
            }
            // The total is 0 on the first call. Stopping here sends expat no final piece, so
            // elements still open are not reported as errors.
            if (!Progress(total))
                return !mAborted;
            stream.read(buffer, sizeof buffer);
            const std::streamsize count = stream.gcount();
            if (stream.bad())
                XMLError("error reading the document", -1, -1);
            // The end of the stream marks the final piece. A 5000-byte stream gives 4096 and then
            // a final 904; one of exactly 4096 bytes gives 4096 and then a final piece of zero
            // bytes.
            run.Feed(buffer, std::size_t(count), stream.eof());
            if (mAborted)
                return false;
            total += static_cast<unsigned long>(count);
            if (stream.eof())
                return true;
        }
    });
}

void Parser::GetPosition(long* line, long* column) const
{
    if (line != nullptr)
        *line = mExpat != nullptr ? long(XML_GetCurrentLineNumber(mExpat)) : -1;
    if (column != nullptr)
        *column = mExpat != nullptr ? long(XML_GetCurrentColumnNumber(mExpat)) : -1;
}

void Parser::XMLStartElement(const XMLChar* name, const XMLChar** attributes)
{
    // The map of a start tag lives for one call: its nodes come from the stack.
    alignas(std::max_align_t) std::byte scratch[2048];
    // Attributes beyond the scratch space spill to the default memory resource. The map is
    // declared after this resource and so is destroyed before it.
    std::pmr::monotonic_buffer_resource memory(scratch, sizeof scratch);
    AttributeMap map(&memory);
    for (const XMLChar** a = attributes; a[0] != nullptr; a += 2)
        map.insert_or_assign(a[0], a[1]);
    IProcessor* child = mStack.top()->XMLElement(name, map);
    if (child != nullptr) {
        child->XMLSetParser(this);
        mStack.push(child);
    } else {
        // Pushing the same processor again keeps one stack entry per open element, so an end tag
        // can pop exactly one without knowing who handled it.
        mStack.push(mStack.top());
    }
}

void Parser::XMLEndElement(const XMLChar* name)
{
    // The processor may delete itself in this call, so afterwards its pointer is popped but not
    // used.
    mStack.top()->XMLClose(name);
    mStack.pop();
    if (!mStack.empty())
        mStack.top()->XMLElementClosed(name);
}

void Parser::XMLCharacterData(const XMLChar* data, int length)
{
    mStack.top()->XMLData(data, length, mInCDATA);
}

void Parser::XMLNotationDecl(const XMLChar* name, const XMLChar* base, const XMLChar* systemId,
                             const XMLChar* publicId)
{
    mStack.top()->XMLNotationDecl(name, base, systemId, publicId);
}

void Parser::XMLUnparsedEntityDecl(const XMLChar* name, const XMLChar* base,
                                   const XMLChar* systemId, const XMLChar* publicId,
                                   const XMLChar* notationName)
{
    mStack.top()->XMLUnparsedEntityDecl(name, base, systemId, publicId, notationName);
}

void Parser::XMLDefaultContent(const XMLChar* text, int length)
{
    mStack.top()->XMLDefaultContent(text, length);
}

void Parser::XMLComment(const XMLChar* text)
{
    mStack.top()->XMLComment(text);
}

void Parser::XMLStartCDATA()
{
    mInCDATA = true;
}

void Parser::XMLEndCDATA()
{
    mInCDATA = false;
}

void Parser::XMLStartNamespace(const XMLChar* prefix, const XMLChar* uri)
{
    mStack.top()->XMLStartNamespace(prefix, uri);
}

void Parser::XMLEndNamespace(const XMLChar* prefix)
{
    mStack.top()->XMLEndNamespace(prefix);
}

void Parser::XMLProcessingInstructions(const XMLChar* target, const XMLChar* data)
{
    mStack.top()->XMLProcessingInstructions(target, data);
}

int Parser::XMLNotStandalone()
{
    return mStack.top()->XMLNotStandalone();
}

void Parser::XMLStartDoctypeDecl(const XMLChar* name, const XMLChar* systemId,
                                 const XMLChar* publicId, int hasInternalSubset)
{
    mStack.top()->XMLStartDoctypeDecl(name, systemId, publicId, hasInternalSubset);
}

void Parser::XMLEndDoctypeDecl()
{
    mStack.top()->XMLEndDoctypeDecl();
}

void Parser::XMLError(const char* message, long line, long column)
{
    // The exception keeps the pointer and not a copy, so the message must outlive the parse, as a
    // literal does.
    throw Exception{message, line, column};
}

}  // namespace QVX::XML
