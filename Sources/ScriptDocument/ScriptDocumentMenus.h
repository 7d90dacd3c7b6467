#pragma once
// The script window's menu rules: which of the document's commands are enabled, checked and
// how they are titled in each run state, as a pure function of a snapshot of the document
// (ScriptWindowFlags), and the handler events that the handler-event items name by tag.
#include "ScriptDocument/ScriptDocumentToolbar.h"

#include "CarbonCore/MacTypes.h"

#include <optional>

// Who decides an item the rules leave to someone else.
enum class ScriptMenuDecider {
    Rules,       // decided here
    EditorView,  // the editor view's own validation (view options)
    NavBar,      // the current text view's navigation bar
    ResultView,  // the result view (best, source and print views)
    Base,        // the document class underneath
};

struct ScriptMenuPresentation {
    ScriptMenuDecider decider = ScriptMenuDecider::Rules;
    bool enabled = true;
    std::optional<bool> checked;  // absent: the item shows no check mark
    bool checkBoxGone = false;    // a check mark shown before goes, with its box
    QString titleKey;             // empty: the title stays
    QString titleArgument;        // fills the title's one placeholder when set
    bool literalTitle = false;    // the title is the text itself, not a key
    QString titleTable = QStringLiteral("Application");  // the string table of the title key
};

// The base document's rules (the window's commands), sheet rule first.
ScriptMenuPresentation ValidateScriptMenuItem(const QString& action, int tag, const ScriptWindowFlags& flags);
// The editable document's rules, then the base's.
ScriptMenuPresentation ValidateScriptDocumentMenuItem(const QString& action, int tag, const ScriptWindowFlags& flags);

// The event a handler-event item's tag names (-2 the run handler, -3 idle, ...; -1 a history
// entry and unknown tags name none).
struct ScriptHandlerEvent {
    int tag;
    OSType eventClass;
    OSType eventID;
};
std::optional<ScriptHandlerEvent> HandlerEventForTag(int tag);

// Tags of the handler events that need no event to look up.
inline constexpr int kHistoryEntryTag = -1;
inline constexpr int kRunHandlerEventTag = -2;
inline constexpr int kIdleHandlerEventTag = -3;
inline constexpr int kQuitHandlerEventTag = -4;
inline constexpr int kOpenHandlerEventTag = -5;
