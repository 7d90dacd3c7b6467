/*
 * Gives tests three lists of line starts that should match for the same text: one scanned from a
 * string, one asked of the model, one read from a Scintilla view on the model's text storage.
 * Edits made through the view go to that shared storage, so a test edits there and then compares
 * the lists. A recorder keeps the model's notifications in posting order for later queries.
 */
#include "ScriptModelTestSupport.h"

namespace scriptmodeltest {

std::vector<SInt32> ParagraphStarts(const QString& text)
{
    // Offset 0 is a start even in empty text, so the result is never empty.
    std::vector<SInt32> starts{0};
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        // Steps onto the LF so that the pair yields one start, after both characters: "a\r\nb"
        // gives 0 and 3.
        if (c == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n')
            ++i;
        else if (c != u'\r' && c != u'\n' && c != QChar(0x2029))
            continue;
        // A break at the very end still opens an empty last paragraph: "a\n" gives 0 and 2.
        starts.push_back(SInt32(i + 1));
    }
    return starts;
}

std::vector<SInt32> ModelStarts(const TLOSAScriptModel& model)
{
    std::vector<SInt32> starts;
    for (SInt32 p = 0; p < model.paragraphCount(); ++p)
        starts.push_back(model.paragraphToOffset(p));
    return starts;
}

Pane::Pane(TLOSAScriptModel& model) : mView(std::make_unique<AppKit::TextView>())
{
    mView->setDocument(model.textStorage());
    mView->resize(400, 300);
}

void Pane::Replace(long location, long length, const QString& text)
{
    // The replacement acts on the selection, so this comes first; a zero length makes it an
    // insertion.
    mView->setSelectedRange({location, length});
    mView->replaceSelectedText(text);
}

std::vector<SInt32> Pane::LineStarts() const
{
    std::vector<SInt32> starts;
    const long lines = mView->SendScintilla(QsciScintillaBase::SCI_GETLINECOUNT);
    // Scintilla counts positions in bytes, so each is converted to a text offset before it can be
    // compared with the other lists.
    for (long line = 0; line < lines; ++line)
        starts.push_back(SInt32(mView->offsetFromPosition(mView->SendScintilla(QsciScintillaBase::SCI_POSITIONFROMLINE, line))));
    return starts;
}

Recorder::Recorder(const TLOSAScriptModel& model)
{
    Foundation::NotificationCenter::defaultCenter().addObserver(
        this, QString(), &model, [this](const Foundation::Notification& note) { mPosted.push_back(note); });
}

// The registered callback captures this object, so it must be removed before mPosted is destroyed.
Recorder::~Recorder() { Foundation::NotificationCenter::defaultCenter().removeObserver(this); }

int Recorder::Count(const QString& name) const
{
    return int(std::count_if(mPosted.begin(), mPosted.end(), [&](const auto& n) { return n.name == name; }));
}

std::vector<QVariantMap> Recorder::UserInfos(const QString& name) const
{
    std::vector<QVariantMap> infos;
    for (const auto& n : mPosted)
        if (n.name == name)
            infos.push_back(n.userInfo);
    return infos;
}

std::vector<SInt32> BreakpointLines(const TLOSAScriptModel& model)
{
    std::vector<SInt32> lines;
    for (const auto& bp : model.breakpointSet())
        lines.push_back(bp.paragraph);
    return lines;
}

}  // namespace scriptmodeltest
