// The one-line texts of values: what the value column shows, what copies carry.

#include "BrowserValueText.h"
#include "BrowserView.h"
#include "CBrowserAbstractItem.h"

#include "languages/COSAComponent.h"
#include "services/ObjectSpecifiers.h"
#include "services/SProgressDialog.h"

#include "MacToolboxLib/MessageTemplates.h"

#include "AppKit/Application.h"
#include "CarbonCore/MacErrors.h"

#include <QApplication>

namespace {

// The limit counts UTF-16 units of the raw text, before escaping, quotes or dots are added. A cut
// string can therefore come out longer than 750: a text of 800 tabs is cut to 750 and shown as
// 1500 escaped characters between its quotes.
constexpr std::size_t kMaxShownCharacters = 750;
const TCLString kDisplayingValueTitle = u"Displaying Value";

// Answers the template for kinds of data that are shown by size instead of content, and null for
// other types, which tells GetDescText to go on. The templates are function statics, so the
// returned pointer stays good after the call.
const TCLString* PictureTemplate(DescType type)
{
    static const TCLString quickDraw = u"\u00ABQuickDraw picture\u00BB ^0";
    static const TCLString tiff = u"\u00ABTIFF picture\u00BB ^0";
    static const TCLString gif = u"\u00ABGIF picture\u00BB ^0";
    static const TCLString png = u"\u00ABPNG picture\u00BB ^0";
    static const TCLString pdf = u"\u00ABPDF document\u00BB ^0";
    static const TCLString jpeg = u"\u00ABJPEG picture\u00BB ^0";
    static const TCLString sound = u"\u00ABsound\u00BB ^0";
    static const TCLString movie = u"\u00ABmovie\u00BB ^0";
    switch (type) {
    case FOUR_CHAR_CODE("PICT"): return &quickDraw;
    case FOUR_CHAR_CODE("TIFF"): case FOUR_CHAR_CODE("tiff"): return &tiff;
    case FOUR_CHAR_CODE("GIF "): case FOUR_CHAR_CODE("gif "): return &gif;
    case FOUR_CHAR_CODE("PNG "): case FOUR_CHAR_CODE("png "): return &png;
    case FOUR_CHAR_CODE("PDF "): case FOUR_CHAR_CODE("pdf "): return &pdf;
    case FOUR_CHAR_CODE("JPEG"): case FOUR_CHAR_CODE("jpeg"): case FOUR_CHAR_CODE("JPG "): case FOUR_CHAR_CODE("jpg "): return &jpeg;
    case FOUR_CHAR_CODE("snd "): return &sound;
    case FOUR_CHAR_CODE("moov"): return &movie;
    default: return nullptr;
    }
}

bool IsTextType(DescType type)
{
    switch (type) {
    case FOUR_CHAR_CODE("TEXT"): case FOUR_CHAR_CODE("STXT"): case FOUR_CHAR_CODE("utxt"): case FOUR_CHAR_CODE("utf8"): case FOUR_CHAR_CODE("sutx"): case FOUR_CHAR_CODE("encs"):
        return true;
    default:
        return false;
    }
}

// The value as a script value of the component: empty for a null value or one without data.
void ToScriptValue(const COSAComponentRef& component, const AEDesc& desc, COSAID& value)
{
    // A missing component is reported as a thrown long. GetDescText lets it out to its caller,
    // while DisplayDesc turns it into a fixed text.
    if (!component || !component->GetComponent())
        throw long(errOSACantOpenComponent);
    value.SetComponent(component->GetComponent());
    // For a null or dataless value no coercion is tried and the script value keeps no id.
    // GetDescText relies on this when it compares the id with kOSANullScript before asking for the
    // type.
    if (desc.dataHandle && desc.descriptorType != typeNull) {
        OSAID id = kOSANullScript;
        ::FailOSErr(OSACoerceFromDesc(component->GetComponent(), &desc, kOSAModeNull, &id));
        value.Aquire(id);
    }
}

}  // namespace

std::atomic<bool>& BrowserTextMark(BrowserView* view)
{
    // With a view the mark is one flag shared by its rows, whichever thread asks. Without a view
    // each thread has its own, so texts made on two threads do not shorten each other to dots.
    static thread_local std::atomic<bool> withoutView{false};
    return view ? view->getInTextForValue() : withoutView;
}

void BrowserBeep()
{
    if (auto* application = AppKit::Application::shared())
        application->beep();
    else
        QApplication::beep();
}

void EscapeStringLiteral(TCLString& s)
{
    TCLString escaped;
    escaped.reserve(s.size());
    for (char16_t c : s) {
        switch (c) {
        case u'\t': escaped += u"\\t"; break;
        case u'\n': escaped += u"\\n"; break;
        case u'\r': escaped += u"\\r"; break;
        case u'"': escaped += u"\\\""; break;
        case u'\\': escaped += u"\\\\"; break;
        default: escaped += c; break;
        }
    }
    s = std::move(escaped);
}

TCLString CBrowserAbstractItem::GetDescText(const AEDesc& desc, bool abbreviate) const
{
    std::atomic<bool>& mark = BrowserTextMark(mView);
    // The mark must be read before the scope below sets it; the other way round even the outermost
    // call would answer dots.
    if (mark)
        return u"...";
    BrowserMarkScope scope(mark);
    const CAEDescReader reader(desc);
    const DescType type = desc.descriptorType;
    switch (type) {
    case FOUR_CHAR_CODE("true"): return u"true";
    case FOUR_CHAR_CODE("fals"): return u"false";
    case FOUR_CHAR_CODE("bool"): return reader.GetBool() ? u"true" : u"false";
    case FOUR_CHAR_CODE("shor"): return ToTCLString(long(reader.GetShort()));
    case FOUR_CHAR_CODE("long"): return ToTCLString(long(reader.GetLong()));
    case FOUR_CHAR_CODE("msng"): return u"missing value";
    case FOUR_CHAR_CODE("undf"): return u"undefined";
    case FOUR_CHAR_CODE("null"): return kEmptyValueText;
    default: break;
    }
    if (const TCLString* pictureTemplate = PictureTemplate(type))
        return ReplaceParams(*pictureTemplate, GetDataSizeText());
    const COSAComponentRef component = GetOSAComponent();
    if (IsTextType(type)) {
        // Shortened text is quoted here without the component, so it works even when none is
        // available. The full text goes through the component and comes back as its source form.
        if (abbreviate) {
            TCLString text;
            reader.GetString(text);
            // Cutting comes before escaping so that the cut cannot split a pair such as \n. A text
            // of 751 characters keeps 750, and the dots go inside the closing quote.
            const bool cut = text.size() > kMaxShownCharacters;
            if (cut)
                text.resize(kMaxShownCharacters);
            EscapeStringLiteral(text);
            return u"\"" + text + (cut ? u"...\"" : u"\"");
        }
        COSAID value;
        ToScriptValue(component, desc, value);
        TCLString source;
        value.GetSource(source);
        return source;
    }
    // Both kinds hold a four-byte code. Data of another size gives an empty text before the
    // component is asked to render it.
    if ((type == FOUR_CHAR_CODE("type") || type == FOUR_CHAR_CODE("enum")) && AEGetDescDataSize(&desc) != 4)
        return {};
    CAEDesc shown;
    if (type == typeObjectSpecifier) {
        // The application part is left out: the row's place already says where it lives.
        shown.Copy(&desc);
        ReplaceObjectSpecifierRoot(shown, CAEDesc::sEmpty, true);
    }
    if (!component || !component->GetComponent())
        throw long(errOSACantOpenComponent);
    // The component may send events while it renders a value (an application's terms): its
    // procedures are the scope's for that time, quiet so that no panel comes up over the
    // outline while it draws. The scope ends after the script value is disposed.
    SProgressDialog progress(kDisplayingValueTitle, *component, kProgressLimitQuiet);
    COSAID value;
    ToScriptValue(component, type == typeObjectSpecifier ? static_cast<const AEDesc&>(shown) : desc, value);
    TCLString text;
    // A compiled script is displayed; other values are written as source. The id is tested first
    // because a null value has no script value whose type could be asked for.
    if (value.GetOSAID() != kOSANullScript && value.GetType() == FOUR_CHAR_CODE("scpt"))
        value.Display(text, kOSAModeNull);
    else
        value.GetSource(text);
    if (abbreviate && text.size() > kMaxShownCharacters) {
        text.resize(kMaxShownCharacters);
        text += u" ...";
    }
    return text;
}

// Unlike GetDescText this lets no failure out: whatever is thrown while converting or displaying
// becomes a fixed text, so a caller can show the result directly.
TCLString CBrowserAbstractItem::DisplayDesc(const AEDesc& desc) const
{
    try {
        COSAID value;
        ToScriptValue(GetOSAComponent(), desc, value);
        TCLString text;
        value.Display(text, kOSAModeNull);
        return text;
    } catch (...) {
        return u"Cannot display value";
    }
}

TCLString CBrowserAbstractItem::GetDataSizeText() const
{
    ItemLock lock(GetMutex());
    const Size size = GetValueDesc().GetDataSize();
    // Sizes are rounded down to whole K: 0 gives (0K), 1 to 1023 give (<1K), and 2560 gives (2K).
    // The middle case keeps a small value from looking empty.
    if (size == 0)
        return u"(0K)";
    if (size < 1024)
        return u"(<1K)";
    return u"(" + ToTCLString(long(size / 1024)) + u"K)";
}

TCLString CBrowserAbstractItem::GetReferenceText() const
{
    CAEDesc reference;
    try {
        GetContainerDesc(reference);
    } catch (...) {
        return u"Cannot display value";
    }
    TCLString text = DisplayDesc(reference);
    // A name that has bars of its own comes back with them escaped inside the outer bars. For
    // |\|x\|| the first three characters become one bar, giving |x\||, and then the closing three
    // become one, giving |x|. Without a closing group the rest is left as it is.
    if (text.size() > 3 && text.compare(0, 3, u"|\\|") == 0) {
        text.replace(0, 3, u"|");
        const auto closing = text.find(u"\\||");
        if (closing != TCLString::npos)
            text.replace(closing, 3, u"|");
    }
    return text;
}
