#pragma once
// What the script model tests share: a pane that shows the model's document (a real
// Scintilla view) through which edits are made, a recorder of the model's notifications, and
// the paragraph starts of a QString as the reference the model must agree with.

#include "ScriptEditor/TLOSAScriptModel.h"

#include "AppKit/TextView.h"
#include "Foundation/NotificationCenter.h"

#include <QString>

#include <memory>
#include <vector>

namespace scriptmodeltest {

// The offsets at which the paragraphs of `text` start (CR, LF, CR LF and U+2029 end one).
std::vector<SInt32> ParagraphStarts(const QString& text);

// The model's paragraph starts.
std::vector<SInt32> ModelStarts(const TLOSAScriptModel& model);

// A view on the model's document.
class Pane {
public:
    explicit Pane(TLOSAScriptModel& model);
    // Selects (location, length) in UTF-16 units and replaces it, as a paste does.
    void Replace(long location, long length, const QString& text);
    AppKit::TextView& view() { return *mView; }
    // The offsets at which the pane's lines start.
    std::vector<SInt32> LineStarts() const;

private:
    std::unique_ptr<AppKit::TextView> mView;
};

// The notifications one model posted, by name.
class Recorder {
public:
    explicit Recorder(const TLOSAScriptModel& model);
    ~Recorder();
    int Count(const QString& name) const;
    std::vector<QVariantMap> UserInfos(const QString& name) const;
    void Clear() { mPosted.clear(); }

private:
    std::vector<Foundation::Notification> mPosted;
};

// Breakpoint paragraphs of the model, in order.
std::vector<SInt32> BreakpointLines(const TLOSAScriptModel& model);

}  // namespace scriptmodeltest
