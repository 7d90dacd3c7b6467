// The language's own terms for talking to applications.

#include "engine/Terminology.h"

namespace AppleScript {

namespace {

constexpr FourCharCode C(const char (&code)[5])
{
    return FOUR_CHAR_CODE(code);
}

TermCommand Command(std::u16string name, const char (&event)[9], bool hasDirect, bool directOptional,
    std::vector<TermParameter> parameters = {})
{
    TermCommand command;
    command.name = std::move(name);
    command.eventClass = FourCharCode(uint8_t(event[0])) << 24 | FourCharCode(uint8_t(event[1])) << 16
        | FourCharCode(uint8_t(event[2])) << 8 | uint8_t(event[3]);
    command.eventID = FourCharCode(uint8_t(event[4])) << 24 | FourCharCode(uint8_t(event[5])) << 16
        | FourCharCode(uint8_t(event[6])) << 8 | uint8_t(event[7]);
    command.hasDirect = hasDirect;
    command.directOptional = directOptional;
    command.parameters = std::move(parameters);
    return command;
}

TermParameter Parameter(std::u16string name, const char (&code)[5], bool optional = true,
    FourCharCode type = 0)
{
    return TermParameter{std::move(name), C(code), type, optional};
}

Terminology MakeTerms()
{
    Terminology terms(u"AppleScript");
    terms.addCommand(Command(u"get", "coregetd", true, false));
    terms.addCommand(Command(u"set", "coresetd", true, false, {Parameter(u"to", "data", false)}));
    terms.addCommand(Command(u"count", "corecnte", true, true, {Parameter(u"each", "kocl")}));
    terms.addCommand(Command(u"exists", "coredoex", true, false));
    terms.addCommand(Command(u"make", "corecrel", false, true,
        {Parameter(u"new", "kocl", false), Parameter(u"at", "insh"), Parameter(u"with properties", "prdt"),
            Parameter(u"with data", "data")}));
    terms.addCommand(Command(u"delete", "coredelo", true, false));
    terms.addCommand(Command(u"duplicate", "coreclon", true, false,
        {Parameter(u"to", "insh"), Parameter(u"with properties", "prdt")}));
    terms.addCommand(Command(u"move", "coremove", true, false, {Parameter(u"to", "insh", false)}));
    terms.addCommand(Command(u"open", "aevtodoc", true, false));
    terms.addCommand(Command(u"print", "aevtpdoc", true, false));
    terms.addCommand(Command(u"close", "coreclos", true, false,
        {Parameter(u"saving", "savo"), Parameter(u"saving in", "kfil")}));
    terms.addCommand(Command(u"save", "coresave", true, false, {Parameter(u"in", "kfil"), Parameter(u"as", "fltp")}));
    terms.addCommand(Command(u"quit", "aevtquit", true, true, {Parameter(u"saving", "savo")}));
    terms.addCommand(Command(u"launch", "ascrnoop", false, true));
    terms.addCommand(Command(u"activate", "miscactv", false, true));
    terms.addCommand(Command(u"run", "aevtoapp", false, true));
    terms.addCommand(Command(u"reopen", "aevtrapp", false, true));

    terms.addClass(u"application", u"applications", C("capp"));
    terms.addClass(u"item", u"items", C("cobj"));
    terms.addClass(u"document", u"documents", C("docu"));
    terms.addClass(u"window", u"windows", C("cwin"));

    terms.addProperty(u"name", C("pnam"));
    terms.addProperty(u"id", C("ID  "));
    terms.addProperty(u"class", C("pcls"));
    terms.addProperty(u"properties", C("pALL"));
    terms.addProperty(u"frontmost", C("pisf"));
    terms.addProperty(u"version", C("vers"));
    terms.addProperty(u"running", C("prun"));
    terms.addProperty(u"index", C("pidx"));
    terms.addProperty(u"contents", C("pcnt"));

    terms.addEnumerator(u"yes", C("yes "));
    terms.addEnumerator(u"no", C("no  "));
    terms.addEnumerator(u"ask", C("ask "));
    return terms;
}

}  // namespace

TerminologyPtr BuiltInApplicationTerms()
{
    static const TerminologyPtr terms = std::make_shared<const Terminology>(MakeTerms());
    return terms;
}

}  // namespace AppleScript
