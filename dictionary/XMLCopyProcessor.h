#pragma once
// A processor that writes the elements and text it receives back out as XML markup (used to
// keep documentation elements as they were written). Comments, processing instructions,
// declarations and namespace declarations are not copied. The parser gives a namespaced name as
// "uri:local": an element is written with its local name (documentation is XHTML, shown as
// HTML), and a namespaced attribute, which no page could read, is left out.

#include "dictionary/XMLProcessor.h"

#include <deque>
#include <ostream>

namespace QVX::XML {

// Writes ASCII text one 16-bit unit per character.
template <class Char>
std::basic_ostream<Char>& operator<<(std::basic_ostream<Char>& out, const char* text)
{
    for (; *text != 0; ++text)
        out.put(Char(static_cast<unsigned char>(*text)));
    return out;
}

template <class Char>
class CopyProcessor : public NoopProcessor {
public:
    explicit CopyProcessor(std::basic_ostream<Char>& out) : mOut(out) { mOpen.push_back(0); }

    IProcessor* XMLElement(const XMLChar* name, const AttributeMap& attributes) override
    {
        CloseStartTag();
        mOut << "<";
        Write(LocalName(name));
        for (const auto& [key, value] : attributes) {
            if (LocalName(key) != key)
                continue;
            mOut << " ";
            Write(key);
            mOut << "=\"";
            for (const XMLChar* c = value; *c != 0; ++c) {
                switch (*c) {
                case u'"': mOut << "&quot;"; break;
                case u'&': mOut << "&amp;"; break;
                case u'\'': mOut << "&apos;"; break;
                case u'<': mOut << "&lt;"; break;
                case u'>': mOut << "&gt;"; break;
                default: mOut.put(Char(*c));
                }
            }
            mOut << "\"";
        }
        ++mDepth;
        ++mCounter;
        mOpen.push_back(mCounter);
        return this;
    }

    void XMLData(const XMLChar* data, long length, bool cdata) override
    {
        CloseStartTag();
        if (cdata) {
            mOut << "<![CDATA[";
            mOut.write(reinterpret_cast<const Char*>(data), length);
            mOut << "]]>";
        } else {
            for (long i = 0; i < length; ++i) {
                switch (data[i]) {
                case u'<': mOut << "&lt;"; break;
                case u'>': mOut << "&gt;"; break;
                case u'&': mOut << "&amp;"; break;
                default: mOut.put(Char(data[i]));
                }
            }
        }
        ++mCounter;
    }

    void XMLClose(const XMLChar* name) override
    {
        if (mOpen.back() == mCounter) {
            mOut << "/>";
        } else {
            mOut << "</";
            Write(LocalName(name));
            mOut << ">";
        }
        --mDepth;
        if (mOpen.size() > 1)
            mOpen.pop_back();
    }

protected:
    int mDepth = 0;

private:
    // The enclosing start tag is still open when nothing was written since it.
    void CloseStartTag()
    {
        if (mOpen.back() == mCounter)
            mOut << ">";
    }
    // The part of a name after its namespace, when it has one.
    static const XMLChar* LocalName(const XMLChar* name)
    {
        const XMLChar* local = name;
        for (const XMLChar* c = name; *c != 0; ++c)
            if (*c == u':')
                local = c + 1;
        return local;
    }
    void Write(const XMLChar* text)
    {
        for (; *text != 0; ++text)
            mOut.put(Char(*text));
    }

    std::basic_ostream<Char>& mOut;
    unsigned long mCounter = 1;
    std::deque<unsigned long> mOpen;
};

}  // namespace QVX::XML
