// The script window's toolbar items and their rules.

#include "ScriptDocument/ScriptDocumentToolbar.h"
#include "ScriptDocument/ScriptToolbarArtwork.h"

#include "Views/QVXFrameworkImages.h"

#include "AppKit/Toolbar.h"
#include "Foundation/Bundle.h"

#include <QApplication>
#include <QFontMetrics>
#include <QHash>
#include <QMenu>
#include <QPixmap>
#include <QToolButton>

namespace {

using namespace ScriptToolbarID;

// The English texts of the "Application" table keys the window uses.
const QHash<QString, QString>& EnglishTexts()
{
    // Built once, on first use, and looked up by key alone, whatever string table the key belongs
    // to. It also holds the titles that the menu rules return as keys, so a new key in either
    // place needs an entry here to have an English text. Texts with %1 take the presentation's
    // title argument.
    static const QHash<QString, QString> texts{
        {QStringLiteral("Record"), QStringLiteral("Record")},
        {QStringLiteral("RecordTooltip"), QStringLiteral("Record the actions you take in applications as script text.")},
        {QStringLiteral("Stop"), QStringLiteral("Stop")},
        {QStringLiteral("StopTooltip"), QStringLiteral("Stop the running script or the recording.")},
        {QStringLiteral("Execute"), QStringLiteral("Run")},
        {QStringLiteral("ExecuteTooltip"), QStringLiteral("Run the script. Hold the button for the script's handlers.")},
        {QStringLiteral("Resume"), QStringLiteral("Resume")},
        {QStringLiteral("Running"), QStringLiteral("Running")},
        {QStringLiteral("Tracing"), QStringLiteral("Tracing")},
        {QStringLiteral("Manifest"), QStringLiteral("Manifest")},
        {QStringLiteral("ManifestTooltip"), QStringLiteral("Show the applications, additions and events the script uses.")},
        {QStringLiteral("AppleEventLog"), QStringLiteral("Event Log")},
        {QStringLiteral("AppleEventLogTooltip"), QStringLiteral("Show or hide the Apple event log.")},
        {QStringLiteral("ShowLastError"), QStringLiteral("Last Error")},
        {QStringLiteral("ShowLastErrorTooltip"), QStringLiteral("Show the last error of the script.")},
        {QStringLiteral("Leaks"), QStringLiteral("Open Resources")},
        {QStringLiteral("LeaksTooltip"), QStringLiteral("Show the files and resources the script left open.")},
        {QStringLiteral("ShowResult"), QStringLiteral("Show Result")},
        {QStringLiteral("HideResult"), QStringLiteral("Hide Result")},
        {QStringLiteral("ShowResultTooltip"), QStringLiteral("Show or hide the result and debugging panes.")},
        {QStringLiteral("Compile"), QStringLiteral("Compile")},
        {QStringLiteral("Recompile"), QStringLiteral("Recompile")},
        {QStringLiteral("CompileTooltip"), QStringLiteral("Check the script's syntax. Hold Option to compile it again.")},
        {QStringLiteral("ExportRunOnly"), QStringLiteral("Run-Only")},
        {QStringLiteral("ExportRunOnlyTooltip"), QStringLiteral("Save a run-only copy of the script.")},
        {QStringLiteral("ImplicitTell"), QStringLiteral("Target")},
        {QStringLiteral("ImplicitTellTooltip"), QStringLiteral("Choose the application the script talks to when it names none.")},
        {QStringLiteral("ParentScript"), QStringLiteral("Parent Script")},
        {QStringLiteral("ParentScriptTooltip"), QStringLiteral("Choose the open script whose handlers and properties this script inherits.")},
        {QStringLiteral("Pause"), QStringLiteral("Pause")},
        {QStringLiteral("Paused"), QStringLiteral("Paused")},
        {QStringLiteral("PauseTooltip"), QStringLiteral("Pause the running script at its next statement.")},
        {QStringLiteral("StepOver"), QStringLiteral("Step Over")},
        {QStringLiteral("StepOverTooltip"), QStringLiteral("Run the next statement, stepping over handler calls.")},
        {QStringLiteral("StepInto"), QStringLiteral("Step Into")},
        {QStringLiteral("StepIntoTooltip"), QStringLiteral("Run the next statement, stepping into handler calls.")},
        {QStringLiteral("StepOut"), QStringLiteral("Step Out")},
        {QStringLiteral("StepOutTooltip"), QStringLiteral("Run until the current handler returns.")},
        {QStringLiteral("ShiftLeft"), QStringLiteral("Shift Left")},
        {QStringLiteral("ShiftLeftTooltip"), QStringLiteral("Shift the selected lines one tab to the left.")},
        {QStringLiteral("ShiftRight"), QStringLiteral("Shift Right")},
        {QStringLiteral("ShiftRightTooltip"), QStringLiteral("Shift the selected lines one tab to the right.")},
        {QStringLiteral("Comment"), QStringLiteral("Comment")},
        {QStringLiteral("CommentTooltip"), QStringLiteral("Turn the selected lines into comments.")},
        {QStringLiteral("Uncomment"), QStringLiteral("Uncomment")},
        {QStringLiteral("UncommentTooltip"), QStringLiteral("Turn the selected comment lines back into script.")},
        {QStringLiteral("Entab"), QStringLiteral("Entab")},
        {QStringLiteral("EntabTooltip"), QStringLiteral("Replace runs of spaces in the selection with tabs.")},
        {QStringLiteral("Detab"), QStringLiteral("Detab")},
        {QStringLiteral("DetabTooltip"), QStringLiteral("Replace tabs in the selection with spaces.")},
        {QStringLiteral("BreakOnBreakpoints"), QStringLiteral("Breakpoints On")},
        {QStringLiteral("NoBreakOnBreakpoints"), QStringLiteral("Breakpoints Off")},
        {QStringLiteral("BreakOnExceptions"), QStringLiteral("Break on Errors")},
        {QStringLiteral("NoBreakOnExceptions"), QStringLiteral("Ignore Errors")},
        {QStringLiteral("none"), QStringLiteral("None")},
        {QStringLiteral("AppleScriptStudio"), QStringLiteral("AppleScript Studio")},
        {QStringLiteral("SetBreakpoint"), QStringLiteral("Set Breakpoint")},
        {QStringLiteral("SetTempBreakpoint"), QStringLiteral("Set Temporary Breakpoint")},
        {QStringLiteral("ClearBreakpoint"), QStringLiteral("Clear Breakpoint")},
        {QStringLiteral("OpenViewer"), QStringLiteral("Open Dictionary")},
        {QStringLiteral("OpenAppDictionary"), QStringLiteral("Open %1 Dictionary")},
        {QStringLiteral("EditWithBBEdit"), QStringLiteral("Edit with %1")},
        // The "PellamKit" table's keys of the file commands.
        {QStringLiteral("RevealXInFinder"), QStringLiteral("Show “%1” in File Manager")},
        {QStringLiteral("RevealInFinder"), QStringLiteral("Show in File Manager")},
    };
    return texts;
}

// Desktop-theme names for the images of the common commands, used when the application
// carries no image of that name.
QString ThemeNameFor(const QString& image)
{
    // The keys are image names, not label keys, and case counts: the image is "shiftLeft" while
    // the label is "ShiftLeft". Images that differ only by state, such as the three for stopping,
    // share one theme name, so with theme icons they look alike.
    static const QHash<QString, QString> names{
        {QStringLiteral("Run"), QStringLiteral("media-playback-start")},
        {QStringLiteral("Stop"), QStringLiteral("media-playback-stop")},
        {QStringLiteral("StopRunning"), QStringLiteral("media-playback-stop")},
        {QStringLiteral("StopRecording"), QStringLiteral("media-playback-stop")},
        {QStringLiteral("Record"), QStringLiteral("media-record")},
        {QStringLiteral("Pause"), QStringLiteral("media-playback-pause")},
        {QStringLiteral("StepOver"), QStringLiteral("go-next")},
        {QStringLiteral("StepInto"), QStringLiteral("go-down")},
        {QStringLiteral("StepOut"), QStringLiteral("go-up")},
        {QStringLiteral("CheckSyntax"), QStringLiteral("tools-check-spelling")},
        {QStringLiteral("shiftLeft"), QStringLiteral("format-indent-less")},
        {QStringLiteral("shiftRight"), QStringLiteral("format-indent-more")},
        {QStringLiteral("ShowLastError"), QStringLiteral("dialog-error")},
        {QStringLiteral("Description"), QStringLiteral("document-properties")},
        {QStringLiteral("HasDescription"), QStringLiteral("document-properties")},
    };
    // An image without an entry gives an empty name, which ScriptWindowImage takes as a sign to
    // skip the desktop theme.
    return names.value(image);
}

bool InState(int state, std::initializer_list<int> states)
{
    for (int s : states)
        if (s == state)
            return true;
    return false;
}

// A pop-up button: an image button whose menu (attached when the item joins a toolbar) opens
// from its arrow, or from any click when `menuOnClick`. Its image is the one its item shows,
// looked up once for both.
QToolButton* MakePopUpButton(const QIcon& image, const QSize& size, bool menuOnClick)
{
    // The button has no parent yet; it gets its place when the caller passes it to GiveButton.
    auto* button = new QToolButton;
    button->setObjectName(QStringLiteral("popUpButton"));
    button->setIcon(image);
    button->setIconSize(QSize(24, 24));
    button->setToolButtonStyle(Qt::ToolButtonIconOnly);
    button->setAutoRaise(true);
    // The size must be fixed here, before any layout, because GiveButton reads it straight away to
    // set the item's limits.
    button->setFixedSize(size);
    // With InstantPopup and a menu attached, a press opens the menu and no click is sent. With
    // MenuButtonPopup only the arrow opens the menu, and the rest of the button still clicks,
    // which is what sends the item's action.
    button->setPopupMode(menuOnClick ? QToolButton::InstantPopup : QToolButton::MenuButtonPopup);
    return button;
}

// Labels and tool tips are passed as keys and translated here, while `image` is an image name. An
// empty image or tool tip key leaves that part unset. A null `target` sends the action along the
// responder chain instead of to one object.
AppKit::ToolbarItem* MakeItem(const QString& identifier, const QString& labelKey, const QString& image,
                              const QString& action, QObject* target, const QString& tooltipKey)
{
    auto* item = new AppKit::ToolbarItem(identifier);
    item->setLabel(ScriptWindowText(labelKey));
    item->setPaletteLabel(ScriptWindowText(labelKey));
    if (!image.isEmpty())
        item->setImage(ScriptWindowImage(image));
    item->setAction(action);
    item->setTarget(target);
    if (!tooltipKey.isEmpty())
        item->setToolTip(ScriptWindowText(tooltipKey));
    return item;
}

// The width of the widest of the labels an item takes in turn, in the font of the labels under
// the toolbar's buttons: the item is that wide in every state, so that the toolbar neither
// jumps nor overflows as the label changes.
int WidestLabelWidth(std::initializer_list<const char*> labelKeys)
{
    // Asks for the font that labels use, which can differ from the application's general font. The
    // QApplication must exist by now.
    const QFontMetrics metrics(QApplication::font("QLabel"));
    int width = 0;
    // Measures the translated text, not the key, so the width suits the language in use.
    for (const char* key : labelKeys)
        width = std::max(width, metrics.horizontalAdvance(ScriptWindowText(QString::fromLatin1(key))));
    // Five pixels are added to the widest text: labels of 48 and 52 pixels give 57.
    return width + 5;
}

// Puts the button in the item; a click on its icon sends the item's action.
void GiveButton(AppKit::ToolbarItem* item, QToolButton* button)
{
    // Equal minimum and maximum sizes keep the toolbar from stretching or squeezing the button.
    item->setView(button);
    item->setMinSize(button->size());
    item->setMaxSize(button->size());
    // The item is the connection's context object, so the connection ends with the item and the
    // captured pointer is not used after that.
    QObject::connect(button, &QToolButton::clicked, item, [item] { item->performAction(); });
}

}  // namespace

// The English text serves twice: as the fallback handed to the bundle's lookup, and as the answer
// itself when there is no main bundle.
QString ScriptWindowText(const QString& key, const QString& table)
{
    const QString english = EnglishTexts().value(key, QStringLiteral(""));
    if (const auto bundle = Foundation::Bundle::MainBundle())
        return bundle->LocalizedString(key, english, table);
    return english;
}

// Tries three sources in order: an image carried under this name, then the desktop theme's icon,
// then a painted one. "Closures", for instance, has no theme name, so without a carried image it
// goes straight to the painted one.
QIcon ScriptWindowImage(const QString& name)
{
    const QImage image = QVX::NamedImage(name);
    if (!image.isNull())
        return QIcon(QPixmap::fromImage(image));
    const QString theme = ThemeNameFor(name);
    const QIcon themed = theme.isEmpty() ? QIcon() : QIcon::fromTheme(theme);
    // A theme may lack the icon even when a name is known for it; fromTheme then gives a null icon
    // and the painted image takes over.
    return themed.isNull() ? PaintedScriptToolbarImage(name) : themed;
}

// The counterpart of ValidateScriptMenuItem for toolbar items, chosen by identifier instead of
// action. Several conditions are written out in both places, so a changed rule usually has to
// change in both. An identifier without a branch, such as ShiftLeft, gets the default
// presentation.
ScriptToolbarPresentation ValidateScriptToolbarItem(const QString& identifier, const ScriptWindowFlags& flags)
{
    const int state = flags.state;
    // The state numbers are those of the menu rules: 1 is stopped and 7 is paused.
    const bool stoppedOrPaused = state == 1 || state == 7;
    ScriptToolbarPresentation result;
    if (identifier == Record) {
        result.enabled = state == 1 && flags.editable && !flags.anyDocumentRecording && flags.languageRecords;
    } else if (identifier == Stop) {
        // State 9 is recording, so it gets an image of its own; 5 to 8 share the running one. The
        // button is enabled in exactly the states that show one of these two images.
        result.image = state == 9 ? QStringLiteral("StopRecording")
                       : (state >= 5 && state <= 8) ? QStringLiteral("StopRunning")
                                                    : QStringLiteral("Stop");
        result.enabled = InState(state, {5, 6, 7, 8, 9});
    } else if (identifier == Manifest) {
        result.enabled = flags.isAppleScript;
    } else if (identifier == EventLog) {
        result.enabled = true;
    } else if (identifier == ShowLastError) {
        result.enabled = flags.errorNumber != 0 && flags.errorNumber != -30003;
    } else if (identifier == Run) {
        // MakeScriptToolbarItem sizes the Run button for these four labels. A fifth label must be
        // added to its list as well, or it may not fit.
        result.labelKey = state == 7   ? QStringLiteral("Resume")
                          : state == 5 ? QStringLiteral("Running")
                          : state == 6 ? QStringLiteral("Tracing")
                                       : QStringLiteral("Execute");
        result.enabled = stoppedOrPaused;
    } else if (identifier == CheckSyntax) {
        // Option matters only for a compiled script. Compiled without Option gives a disabled
        // "Compile"; uncompiled and stopped gives an enabled "Compile" with or without Option.
        if (flags.optionDown && flags.compiled) {
            result.labelKey = QStringLiteral("Recompile");
            result.enabled = state == 1;
        } else {
            result.labelKey = QStringLiteral("Compile");
            result.enabled = !flags.compiled && state == 1;
        }
    } else if (identifier == DefaultTarget) {
        result.enabled = state == 1 && flags.supportsDefaultTarget;
    } else if (identifier == ExportRunOnly) {
        result.enabled = flags.supportsRunOnly;
    } else if (identifier == ToggleResult) {
        // One string serves as both label key and image name here, so the two must keep the same
        // spelling.
        result.labelKey = result.image = flags.resultShown ? QStringLiteral("HideResult") : QStringLiteral("ShowResult");
        result.enabled = true;
    } else if (identifier == Closures) {
        result.enabled = flags.hasOpenClosures && stoppedOrPaused;
    } else if (identifier == StepInto || identifier == StepOver) {
        // The script must be debuggable in both states, stopped or paused.
        result.enabled = flags.debuggable && stoppedOrPaused;
    } else if (identifier == StepOut) {
        result.enabled = flags.debuggable && state == 7;
    } else if (identifier == Pause) {
        result.enabled = (state == 5 || state == 6) && flags.debuggable;
    } else if (identifier == BreakOnBreakpoints) {
        // The label key and the image name for the off state are spelled differently, "No..."
        // against "Dont...", here and in the BreakOnExceptions branch. Using one for the other
        // would miss the text or the image.
        result.labelKey = flags.breakpointsEnabled ? QStringLiteral("BreakOnBreakpoints") : QStringLiteral("NoBreakOnBreakpoints");
        result.image = flags.breakpointsEnabled ? QStringLiteral("BreakOnBreakpoints") : QStringLiteral("DontBreakOnBreakpoints");
        result.enabled = flags.debuggable;
    } else if (identifier == BreakOnExceptions) {
        result.labelKey = flags.breakOnExceptions ? QStringLiteral("BreakOnExceptions") : QStringLiteral("NoBreakOnExceptions");
        result.image = flags.breakOnExceptions ? QStringLiteral("BreakOnExceptions") : QStringLiteral("DontBreakOnExceptions");
        result.enabled = flags.debuggable;
    }
    return result;
}

// Answers for the items that only an editable document has and passes the rest on to
// ValidateScriptToolbarItem. A branch that sets only an image or a label leaves the other fields
// at their defaults.
ScriptToolbarPresentation ValidateScriptDocumentToolbarItem(const QString& identifier, const ScriptWindowFlags& flags)
{
    ScriptToolbarPresentation result;
    if (identifier == Description) {
        // Only the image changes, to show whether there is a description; the label stays as it
        // was made.
        result.image = flags.hasDescription ? QStringLiteral("HasDescription") : QStringLiteral("Description");
    } else if (identifier == Bundle) {
        result.enabled = flags.isBundle;
    } else if (identifier == StayOpen) {
        // These labels are the text itself and are not looked up. MakeScriptDocumentToolbarItem
        // gives the item its first label in the same way, so the two texts belong together.
        result.literalLabel = true;
        result.labelKey = flags.stayOpen ? QStringLiteral("Stay Open") : QStringLiteral("No Stay Open");
        result.image = flags.stayOpen ? QStringLiteral("StayOpen") : QStringLiteral("DontStayOpen");
    } else if (identifier == ShowStartup) {
        result.literalLabel = true;
        result.labelKey = flags.showStartup ? QStringLiteral("Show Startup") : QStringLiteral("No Startup");
        result.image = flags.showStartup ? QStringLiteral("ShowStartup") : QStringLiteral("DontShowStartup");
    } else {
        return ValidateScriptToolbarItem(identifier, flags);
    }
    return result;
}

QStringList ScriptDocumentAllowedToolbarItems()
{
    // Each of the script's own identifiers here can be built by MakeScriptDocumentToolbarItem; the
    // AppKit ones at the end cannot, and give null there. A new item needs a builder as well as an
    // entry in this list.
    return {Record, Run, Stop, Pause, StepOver, StepInto, StepOut, CheckSyntax, Manifest, Description, Libraries,
            Closures, EventLog, ToggleResult, ShowLastError, BreakOnBreakpoints, BreakOnExceptions, ExportRunOnly,
            StayOpen, ShowStartup, DefaultTarget, ParentScript, ShiftLeft, ShiftRight, Comment, Uncomment, Entab, Detab,
            AppKit::ToolbarSeparatorItemIdentifier, AppKit::ToolbarSpaceItemIdentifier,
            AppKit::ToolbarFlexibleSpaceItemIdentifier, AppKit::ToolbarPrintItemIdentifier,
            AppKit::ToolbarCustomizeToolbarItemIdentifier};
}

QStringList ScriptDocumentDefaultToolbarItems()
{
    // These must also be in the allowed list above. The flexible space takes up the spare width,
    // which pushes the result button to the far end of the toolbar.
    return {CheckSyntax, AppKit::ToolbarSeparatorItemIdentifier, Record, Stop, Run, Pause, StepOver, StepInto, StepOut,
            AppKit::ToolbarFlexibleSpaceItemIdentifier, ToggleResult};
}

// Looks first in the table of plain buttons, then in that of pop-up buttons, and then tries the
// items that need steps of their own. The first match returns a newly made item, so an identifier
// belongs in one place only.
AppKit::ToolbarItem* MakeScriptToolbarItem(const QString& identifier, QObject* document)
{
    // Plain buttons: identifier, label key (also the image unless named), image, action,
    // whether the document receives it (else the responder chain), tool tip key.
    struct Plain {
        // Refers to the identifier constant instead of copying it, so the constants must outlive
        // the table.
        const QString& identifier;
        const char* label;
        const char* image;
        const char* action;
        bool toDocument;
        const char* tooltip;
    };
    // Label and image are separate names and are not always alike: Closures is labelled by the key
    // "Leaks". The items sent along the responder chain are the text editing commands and the
    // event log. An empty tool tip key leaves the item without a tool tip, as for the two break
    // items.
    static const Plain plain[] = {
        {Record, "Record", "Record", "doRecord:", true, "RecordTooltip"},
        {Stop, "Stop", "Stop", "doStop:", true, "StopTooltip"},
        {Manifest, "Manifest", "Manifest", "doShowManifest:", true, "ManifestTooltip"},
        {EventLog, "AppleEventLog", "AppleEventLog", "doToggleAppleEventLog:", false, "AppleEventLogTooltip"},
        {ShowLastError, "ShowLastError", "ShowLastError", "doShowScriptError:", true, "ShowLastErrorTooltip"},
        {Closures, "Leaks", "Closures", "doShowClosures:", true, "LeaksTooltip"},
        {ExportRunOnly, "ExportRunOnly", "ExportRunOnly", "doExportRunOnly:", true, "ExportRunOnlyTooltip"},
        {Pause, "Pause", "Pause", "doPause:", true, "PauseTooltip"},
        {StepOut, "StepOut", "StepOut", "doStepOut:", true, "StepOutTooltip"},
        {ShiftLeft, "ShiftLeft", "shiftLeft", "doDeindent:", false, "ShiftLeftTooltip"},
        {ShiftRight, "ShiftRight", "shiftRight", "doIndent:", false, "ShiftRightTooltip"},
        {Comment, "Comment", "Comment", "doComment:", false, "CommentTooltip"},
        {Uncomment, "Uncomment", "Uncomment", "doUncomment:", false, "UncommentTooltip"},
        {Entab, "Entab", "Entab", "doEntab:", false, "EntabTooltip"},
        {Detab, "Detab", "Detab", "doDetab:", false, "DetabTooltip"},
        {BreakOnBreakpoints, "BreakOnBreakpoints", "BreakOnBreakpoints", "doToggleEnableBreakpoints:", true, ""},
        {BreakOnExceptions, "BreakOnExceptions", "BreakOnExceptions", "doToggleBreakOnExceptions:", true, ""},
    };
    for (const Plain& entry : plain) {
        if (entry.identifier != identifier)
            continue;
        // The document is the target only where the row says so. These items get no view, so
        // ScriptToolbarButton finds no button for them.
        AppKit::ToolbarItem* item =
            MakeItem(identifier, QString::fromLatin1(entry.label), QString::fromLatin1(entry.image),
                     QString::fromLatin1(entry.action), entry.toDocument ? document : nullptr, QString::fromLatin1(entry.tooltip));
        // The open-resources item starts disabled until validation finds open resources.
        if (identifier == Closures)
            item->setEnabled(false);
        return item;
    }

    // Pop-up buttons whose icon click sends the action; their menus come when the item joins
    // a toolbar.
    struct PopUp {
        const QString& identifier;
        const char* label;
        const char* image;
        const char* action;
        const char* tooltip;
    };
    // Run sends "doToolbarExecute:", not the menu's "doExecute:". Its state is still found by
    // identifier, in ValidateScriptToolbarItem, so the different action does not affect whether it
    // is enabled.
    static const PopUp popUps[] = {
        {Run, "Execute", "Run", "doToolbarExecute:", "ExecuteTooltip"},
        {StepOver, "StepOver", "StepOver", "doStepOver:", "StepOverTooltip"},
        {StepInto, "StepInto", "StepInto", "doStepInto:", "StepIntoTooltip"},
    };
    for (const PopUp& entry : popUps) {
        if (entry.identifier != identifier)
            continue;
        AppKit::ToolbarItem* item = MakeItem(identifier, QString::fromLatin1(entry.label), QString::fromLatin1(entry.image),
                                             QString::fromLatin1(entry.action), document, QString::fromLatin1(entry.tooltip));
        // Run reads Running, Tracing or Resume while a script runs or is paused.
        const int width = identifier == Run ? WidestLabelWidth({"Execute", "Running", "Tracing", "Resume"}) : 0;
        // The button is never narrower than 32 pixels. The step buttons have a width of 0 here and
        // become 32 by 32, while Run with a label width of 57 becomes 57 by 32.
        GiveButton(item, MakePopUpButton(item->image(), QSize(std::max(width, 32), 32), false));
        return item;
    }

    if (identifier == CheckSyntax) {
        AppKit::ToolbarItem* item = MakeItem(identifier, QStringLiteral("Compile"), QStringLiteral("CheckSyntax"),
                                             QStringLiteral("doCheckSyntax:"), document, QStringLiteral("CompileTooltip"));
        // Wide enough for either label, so that Option does not make the toolbar jump.
        const int width = WidestLabelWidth({"Compile", "Recompile"});
        // The false asks for a separate arrow, which the next line takes away again by changing
        // the popup mode.
        QToolButton* button = MakePopUpButton(item->image(), QSize(std::max(width, 32), 32), false);
        button->setPopupMode(QToolButton::DelayedPopup);  // no menu: the compile button is a plain button
        GiveButton(item, button);
        return item;
    }
    // Made like the compile button, with the two labels that ValidateScriptToolbarItem switches
    // between as the result is shown and hidden.
    if (identifier == ToggleResult) {
        AppKit::ToolbarItem* item = MakeItem(identifier, QStringLiteral("ShowResult"), QStringLiteral("ShowResult"),
                                             QStringLiteral("doToggleResult:"), document, QStringLiteral("ShowResultTooltip"));
        // Wide enough for either label, so that opening the result does not make the toolbar jump.
        const int width = WidestLabelWidth({"ShowResult", "HideResult"});
        // The icon is taken from the item as it is made. A later change of the item's image does
        // not reach the button through this copy.
        QToolButton* button = MakePopUpButton(item->image(), QSize(std::max(width, 32), 32), false);
        button->setPopupMode(QToolButton::DelayedPopup);  // no menu: a plain button
        GiveButton(item, button);
        return item;
    }
    if (identifier == DefaultTarget) {
        // The empty image name makes MakeItem skip the image, which is set on the next line.
        AppKit::ToolbarItem* item = MakeItem(identifier, QStringLiteral("ImplicitTell"), QString(),
                                             QStringLiteral("doChangeDefaultTarget:"), document, QStringLiteral("ImplicitTellTooltip"));
        // This must come before the button is made, because the button copies its icon from the
        // item.
        item->setImage(ScriptWindowImage(QStringLiteral("ImplicitTell")));
        // The true makes any press open the menu once one is attached, not just a press on the
        // arrow. The size is fixed at 40 by 32 and does not follow the label's width.
        QToolButton* button = MakePopUpButton(item->image(), QSize(40, 32), true);
        GiveButton(item, button);
        return item;
    }
    if (identifier == ParentScript) {
        // Has neither an image nor an action: the button shows text only, and choosing from its
        // menu is its whole use.
        AppKit::ToolbarItem* item = MakeItem(identifier, QStringLiteral("ParentScript"), QString(), QString(), document,
                                             QStringLiteral("ParentScriptTooltip"));
        auto* button = new QToolButton;
        // The same object name as the buttons from MakePopUpButton, so anything that finds those
        // by name finds this one too.
        button->setObjectName(QStringLiteral("popUpButton"));
        button->setToolButtonStyle(Qt::ToolButtonTextOnly);
        button->setPopupMode(QToolButton::InstantPopup);
        button->setFixedSize(120, 26);
        // The view and its limits are set by hand instead of through GiveButton, which would also
        // connect clicks to an action this item does not have.
        item->setView(button);
        item->setMinSize(button->size());
        item->setMaxSize(button->size());
        return item;
    }
    // Reached for an identifier that nothing above builds, the toolbar's own separators and spaces
    // among them, so callers must expect null.
    return nullptr;
}

// Builds the four items that only an editable document has and leaves the others to
// MakeScriptToolbarItem. This is the function to call for a document's toolbar, since the other
// one gives null for these four.
AppKit::ToolbarItem* MakeScriptDocumentToolbarItem(const QString& identifier, QObject* document)
{
    // Unlike MakeItem, this takes finished texts instead of keys, so nothing is looked up, and the
    // target is the document in each case. It captures by reference, which is fine only because it
    // is used within this call.
    const auto make = [&](const QString& label, const QString& image, const QString& action, const QString& tooltip) {
        auto* item = new AppKit::ToolbarItem(identifier);
        item->setLabel(label);
        item->setPaletteLabel(label);
        item->setImage(ScriptWindowImage(image));
        item->setAction(action);
        item->setTarget(document);
        item->setToolTip(tooltip);
        return item;
    };
    // Starts with the image for no description; ValidateScriptDocumentToolbarItem switches it to
    // "HasDescription" when there is one.
    if (identifier == Description)
        return make(QStringLiteral("Description"), QStringLiteral("Description"), QStringLiteral("doShowDescription:"),
                    QStringLiteral("Edit the script's description."));
    // This item and Stay Open are made with the label and image of their "on" state, and
    // validation replaces both when the option is off.
    if (identifier == ShowStartup)
        return make(QStringLiteral("Show Startup"), QStringLiteral("ShowStartup"), QStringLiteral("doToggleShowStartup:"),
                    QStringLiteral("Toggle the script's Show Startup Screen state on or off."));
    if (identifier == StayOpen)
        return make(QStringLiteral("Stay Open"), QStringLiteral("StayOpen"), QStringLiteral("doToggleStayOpen:"),
                    QStringLiteral("Toggle the script's Stay Open state on or off."));
    // The image is named "Resources", not "Libraries". A click on the icon sends the action, while
    // the arrow is there for a menu, which is not attached here.
    if (identifier == Libraries) {
        AppKit::ToolbarItem* item = make(QStringLiteral("Libraries"), QStringLiteral("Resources"),
                                         QStringLiteral("doShowLibraries:"), QStringLiteral("Add/Remove Library scripts."));
        // A fixed 32 by 32 is enough here, since the label of this item does not change with the
        // document's state.
        GiveButton(item, MakePopUpButton(item->image(), QSize(32, 32), false));
        return item;
    }
    // Null passes through from here for an identifier that neither function builds.
    return MakeScriptToolbarItem(identifier, document);
}

// Gives null for a null item, for an item without a view and for a view of another class, so one
// test by the caller covers all three. Record, for example, is a plain item that is given no
// button when it is made.
QToolButton* ScriptToolbarButton(AppKit::ToolbarItem* item)
{
    return item ? qobject_cast<QToolButton*>(item->view()) : nullptr;
}
