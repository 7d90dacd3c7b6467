// The script window's menu rules.

#include "ScriptDocument/ScriptDocumentMenus.h"

#include "CarbonCore/FourCharCode.h"

#include <QSet>

namespace {

// The match is exact and case-sensitive, trailing colon included: "doStop" does not match
// "doStop:". A misspelled name in a rule raises no error; the action simply falls through to the
// later rules.
bool Is(const QString& action, std::initializer_list<const char*> actions)
{
    for (const char* one : actions)
        if (action == QLatin1String(one))
            return true;
    return false;
}

// Leaves `checked` absent and `titleKey` empty, so the item shows no check mark and keeps its
// title unless the rule fills them in afterwards.
ScriptMenuPresentation Enabled(bool enabled)
{
    ScriptMenuPresentation result;
    result.enabled = enabled;
    return result;
}

// `checked` is set even when it is false. That differs from Enabled(), where it stays absent: here
// the item is a setting that is currently off, there it is no setting at all.
ScriptMenuPresentation Checked(bool enabled, bool checked)
{
    ScriptMenuPresentation result;
    result.enabled = enabled;
    result.checked = checked;
    return result;
}

// `enabled` keeps its default of true here, which is no verdict: the decider has to be looked at
// before the other fields.
ScriptMenuPresentation DecidedBy(ScriptMenuDecider decider)
{
    ScriptMenuPresentation result;
    result.decider = decider;
    return result;
}

// Tags must stay unique, as HandlerEventForTag returns the first match, and -3, -4 and -5 must
// agree with the idle, quit and open constants in the header. Tags -1 and -2 have no row because
// they name no event; HandlerItemEnabled treats them separately.
constexpr ScriptHandlerEvent kHandlerEvents[] = {
    {-3, FOUR_CHAR_CODE("misc"), FOUR_CHAR_CODE("idle")},
    {-4, FOUR_CHAR_CODE("aevt"), FOUR_CHAR_CODE("quit")},
    {-5, FOUR_CHAR_CODE("aevt"), FOUR_CHAR_CODE("odoc")},
    {-6, FOUR_CHAR_CODE("aevt"), FOUR_CHAR_CODE("rapp")},
    {-10, FOUR_CHAR_CODE("faco"), FOUR_CHAR_CODE("fopn")},
    {-11, FOUR_CHAR_CODE("faco"), FOUR_CHAR_CODE("fclo")},
    {-12, FOUR_CHAR_CODE("faco"), FOUR_CHAR_CODE("fget")},
    {-13, FOUR_CHAR_CODE("faco"), FOUR_CHAR_CODE("flos")},
    {-20, FOUR_CHAR_CODE("dhub"), FOUR_CHAR_CODE("bbcd")},
    {-21, FOUR_CHAR_CODE("dhub"), FOUR_CHAR_CODE("bdvd")},
    {-22, FOUR_CHAR_CODE("dhub"), FOUR_CHAR_CODE("aucd")},
    {-23, FOUR_CHAR_CODE("dhub"), FOUR_CHAR_CODE("picd")},
    {-24, FOUR_CHAR_CODE("dhub"), FOUR_CHAR_CODE("vdvd")},
    {-30, FOUR_CHAR_CODE("az00"), FOUR_CHAR_CODE("az57")},
    {-31, FOUR_CHAR_CODE("az00"), FOUR_CHAR_CODE("az58")},
    {-32, FOUR_CHAR_CODE("az00"), FOUR_CHAR_CODE("az59")},
    {-33, FOUR_CHAR_CODE("az00"), FOUR_CHAR_CODE("az60")},
    {-40, FOUR_CHAR_CODE("emal"), FOUR_CHAR_CODE("cpma")},
};

// Whether the handler-event item with `tag` has a handler to run in the compiled script.
bool HandlerItemEnabled(int tag, const ScriptWindowFlags& flags)
{
    // The run item is enabled without asking `hasHandlerForTag`.
    if (tag == kRunHandlerEventTag)
        return true;
    // A history entry has no event either, but it may still be asked about below. Any other tag
    // without a row in the table, such as -7, is refused here.
    if (tag != kHistoryEntryTag && !HandlerEventForTag(tag))
        return false;
    // A snapshot that carries no `hasHandlerForTag` disables the item instead of calling an unset
    // function.
    return flags.hasHandlerForTag && flags.hasHandlerForTag(tag);
}

}  // namespace

// Gives a copy of the table row. The result is empty for -1 and -2 as well as for unknown tags, so
// an empty result alone does not mean that the tag is invalid.
std::optional<ScriptHandlerEvent> HandlerEventForTag(int tag)
{
    for (const ScriptHandlerEvent& event : kHandlerEvents)
        if (event.tag == tag)
            return event;
    return std::nullopt;
}

// The rules are tried from top to bottom and the first one naming the action answers, so an action
// must not appear in two of them. `tag` matters only to the handler-event items and the log format
// and logging items, where one action serves several items.
ScriptMenuPresentation ValidateScriptMenuItem(const QString& action, int tag, const ScriptWindowFlags& flags)
{
    // In these rules 1 is stopped, 5 running, 6 tracing and 7 paused. A state outside the tests
    // below, such as 2, counts as neither stopped nor running, which disables both Execute and
    // Stop.
    const int state = flags.state;
    const bool stopped = state == 1;
    const bool paused = state == 7;
    const bool stoppedOrPaused = stopped || paused;
    // Paused counts as running too, so in state 7 both Stop and Resume are enabled.
    const bool running = state == 5 || state == 6 || state == 7 || state == 8 || state == 9;

    // Nothing starts under a sheet.
    if (flags.sheetAttached)
        return Enabled(false);

    // This rule and the next split on `compiled`, so at most one of the two commands is enabled,
    // and neither is unless the script is stopped.
    if (Is(action, {"doCheckSyntax:"}))
        return Enabled(!flags.compiled && stopped);
    if (Is(action, {"doRecheckSyntax:"}))
        return Enabled(flags.compiled && stopped);
    // Run, Stop, Pause and Record are commands, not settings: their titles tell the state
    // ("Running", "Paused"), and they show no check box; only Pause is checked while the
    // script is paused.
    if (Is(action, {"doStop:", "doDockStop:"}))
        return Enabled(running);
    // Pausing is possible in states 5 and 6 only. In state 7 the item is therefore disabled, yet
    // checked and titled "Paused"; in state 8 it is disabled with the plain title and no box.
    if (Is(action, {"doPause:", "doDockPause:"})) {
        ScriptMenuPresentation result = Enabled((state == 5 || state == 6) && flags.debuggable);
        result.titleKey = paused ? QStringLiteral("Paused") : QStringLiteral("Pause");
        if (paused)
            result.checked = true;
        else
            result.checkBoxGone = true;
        return result;
    }
    // While stopped the script must be debuggable; while paused the state alone is enough.
    if (Is(action, {"doStepInto:", "doDockStepInto:", "doStepOver:", "doDockStepOver:"}))
        return Enabled((stopped && flags.debuggable) || paused);
    if (Is(action, {"doStepOut:", "doDockStepOut:", "doGotoCurrentLine:"}))
        return Enabled(paused);
    // Paused disables all four whatever the tag. Otherwise the tag decides: -2 is enabled, -3 only
    // if the script has that handler.
    if (Is(action, {"doExecuteWithEvent:", "doTraceWithEvent:", "doStepOverWithEvent:", "doStepIntoWithEvent:"}))
        return Enabled(!paused && HandlerItemEnabled(tag, flags));
    // The title follows the state even while the item is disabled: state 5 gives a disabled
    // "Running", state 7 an enabled "Resume", and states 8 and 9 a disabled "Execute".
    if (Is(action, {"doExecute:", "doDockExecute:"})) {
        ScriptMenuPresentation result = Enabled(stoppedOrPaused);
        result.titleKey = paused       ? QStringLiteral("Resume")
                          : state == 5 ? QStringLiteral("Running")
                          : state == 6 ? QStringLiteral("Tracing")
                                       : QStringLiteral("Execute");
        return result;
    }
    if (Is(action, {"doTrace:", "doDockTrace:"}))
        return Enabled(flags.debuggable && stoppedOrPaused);
    if (Is(action, {"doExecuteToHere:", "doTraceToHere:"}))
        return Enabled(flags.supportsBreakpoints && stoppedOrPaused && flags.statementCanHoldBreakpoint);
    // `anyDocumentRecording` looks beyond this document: a recording in one window disables the
    // command in the others.
    if (Is(action, {"doRecord:", "doDockRecord:"}))
        return Enabled(flags.languageRecords && stopped && flags.editable && !flags.anyDocumentRecording);
    if (Is(action, {"doToggleChevronSyntax:"}))
        return Checked(stopped && flags.isAppleScript, flags.chevronSyntax);
    if (Is(action, {"doToggleNavBar:"}))
        return DecidedBy(ScriptMenuDecider::NavBar);
    // Both 0 and -30003 count as no error to show. The toolbar's ShowLastError item makes the same
    // test, so the two must change together.
    if (Is(action, {"doShowScriptError:", "doGotoLastError:"}))
        return Enabled(flags.errorNumber != 0 && flags.errorNumber != -30003);
    if (Is(action, {"doShowManifest:"}))
        return Enabled(flags.isAppleScript);
    if (Is(action, {"doShowClosures:"}))
        return Enabled(flags.hasOpenClosures && stoppedOrPaused);
    if (Is(action, {"doShowResultInViewer:"}))
        return Enabled(stoppedOrPaused);
    if (Is(action, {"doExportRunOnly:"}))
        return Enabled(flags.supportsRunOnly);
    if (Is(action, {"doExportFlattened:"}))
        return Enabled(flags.hasLibraries);
    // The items share this action and differ by tag, and the one whose tag equals the current
    // format is checked. With format 1 the item tagged 1 is checked and the others are not.
    if (Is(action, {"doLogFormatChange:"}))
        // Every system this runs on is new enough for the item with tag 1.
        return Checked(flags.eventLogExists, flags.eventLogFormat == tag);
    if (Is(action, {"doLogLoggingChange:"}))
        return Checked(flags.eventLogExists, flags.eventLogLogging == tag);
    if (Is(action, {"doToggleAppendLog:"}))
        return Checked(flags.eventLogExists, flags.eventLogAppends);
    // Stays enabled when there is no event log, and is then unchecked.
    if (Is(action, {"doToggleAppleEventLog:"}))
        return Checked(true, flags.eventLogExists && flags.eventLogIsMain);
    if (Is(action, {"doToggleDebugging:"}))
        return Checked(stopped && flags.supportsToggleDebugging, flags.debuggable);
    if (Is(action, {"doToggleCodeCoverage:"}))
        return Checked(flags.supportsCodeCoverage && stoppedOrPaused, flags.codeCoverage);
    if (Is(action, {"doClearCodeCoverage:"}))
        return Enabled(flags.codeCoverage && flags.supportsCodeCoverage && stoppedOrPaused);
    // A shared answer: the check mark is decided here, while whether the item is enabled is left
    // to the base.
    if (Is(action, {"doToggleShowCodeCoverage:"})) {
        ScriptMenuPresentation result = DecidedBy(ScriptMenuDecider::Base);
        result.checked = flags.showCodeCoverage;
        return result;
    }
    if (Is(action, {"doToggleBreakOnExceptions:"}))
        return Checked(flags.supportsBreakOnExceptions, flags.breakOnExceptions);
    if (Is(action, {"doClearAllBreakpoints:"}))
        return Enabled(flags.hasBreakpoints);
    // A statement that already has a breakpoint keeps the item enabled even if it could not take a
    // new one, so that the breakpoint can be cleared.
    if (Is(action, {"doToggleBreakpoint:", "doToggleTempBreakpoint:"})) {
        ScriptMenuPresentation result =
            Enabled(flags.supportsBreakpoints && (flags.statementCanHoldBreakpoint || flags.statementBreakpoint != 0));
        // A `statementBreakpoint` of 2 is a temporary one. With 1 the first item reads
        // ClearBreakpoint and the second SetTempBreakpoint; with 2 both read ClearBreakpoint; with
        // 0 each offers to set its own kind.
        if (action == QLatin1String("doToggleBreakpoint:"))
            result.titleKey = flags.statementBreakpoint != 0 ? QStringLiteral("ClearBreakpoint") : QStringLiteral("SetBreakpoint");
        else
            result.titleKey = flags.statementBreakpoint == 2 ? QStringLiteral("ClearBreakpoint") : QStringLiteral("SetTempBreakpoint");
        return result;
    }
    if (Is(action, {"doToggleEnableBreakpoints:"}))
        return Checked(flags.supportsBreakpoints, flags.breakpointsEnabled);
    if (Is(action, {"doToggleWrapLines:", "doToggleShowLineNumbers:", "doToggleShowInvisibles:", "doToggleShowSpaces:",
                    "doToggleShowTabStops:"}))
        return DecidedBy(ScriptMenuDecider::EditorView);
    if (Is(action, {"doShowBestView:", "doShowSourceView:", "doShowAEPrintView:"}))
        return DecidedBy(ScriptMenuDecider::ResultView);
    if (Is(action, {"doToggleResult:"})) {
        ScriptMenuPresentation result = DecidedBy(ScriptMenuDecider::Base);
        result.titleKey = flags.resultShown ? QStringLiteral("HideResult") : QStringLiteral("ShowResult");
        return result;
    }
    // The application's name fills the placeholder of "Open %1 Dictionary". Without a name the
    // item falls back to a title that has no placeholder, and is disabled.
    if (Is(action, {"doOpenViewer:"})) {
        ScriptMenuPresentation result;
        if (flags.tellContextApplication.isEmpty()) {
            result.titleKey = QStringLiteral("OpenViewer");
            result.enabled = false;
        } else {
            result.titleKey = QStringLiteral("OpenAppDictionary");
            result.titleArgument = flags.tellContextApplication;
        }
        return result;
    }
    // Only a file's changes can go back to what the file holds, and only while it is there
    // (it may have been deleted or moved away since it was opened).
    if (Is(action, {"revertDocumentToSaved:"}))
        return Enabled(flags.editable && flags.fileExists && flags.edited);
    if (Is(action, {"doCopyToExpression:"}))
        return Enabled(flags.hasSelection);
    if (Is(action, {"doDeleteExpression:"}))
        return Enabled(flags.expressionSelected);
    if (Is(action, {"doChangeDefaultTarget:"}))
        return Enabled(true);
    if (Is(action, {"doChangeParentScript:", "doClearParentScript:"}))
        return Enabled(stopped);
    // The editor's identifier decides whether the item is enabled, while its name only fills the
    // title, which is set in either case.
    if (Is(action, {"doEditWithBBEdit:"})) {
        ScriptMenuPresentation result = Enabled(stopped && !flags.externalEditorID.isEmpty());
        result.titleKey = QStringLiteral("EditWithBBEdit");
        result.titleArgument = flags.externalEditorName;
        return result;
    }
    return DecidedBy(ScriptMenuDecider::Base);
}

// These rules run before the sheet rule of ValidateScriptMenuItem, so a sheet disables an item
// answered here only if its own rule tests `sheetAttached`. The file kinds, the applet options and
// the reveal command do not test it.
ScriptMenuPresentation ValidateScriptDocumentMenuItem(const QString& action, int tag, const ScriptWindowFlags& flags)
{
    // The position gives the script type, counted from 1: type 3 is `kinds[2]`,
    // "doSetCompiledRsrcForkFile:". Reordering the names would check and enable the wrong items,
    // and a new kind also needs the loop's bound raised.
    static const char* const kinds[] = {"doSetTextFile:", "doSetCompiledDataForkFile:", "doSetCompiledRsrcForkFile:",
                                        "doSetCompiledBundleFile:", "doSetCarbonApplicationFile:",
                                        "doSetBundleApplicationFile:"};
    for (int kind = 1; kind <= 6; ++kind) {
        // The current kind is enabled without asking `canSaveAsScriptType`. Other kinds are asked
        // about, and are disabled if the snapshot has no such function.
        if (action == QLatin1String(kinds[kind - 1])) {
            const bool current = flags.scriptType == kind;
            return Checked(current || (flags.canSaveAsScriptType && flags.canSaveAsScriptType(kind)), current);
        }
    }
    if (Is(action, {"doShowDescription:", "doShowLibraries:"}))
        return Enabled(!flags.sheetAttached);
    if (Is(action, {"doShowBundle:"}))
        return Enabled(!flags.sheetAttached && flags.isBundle);
    // The title comes from another string table than the default one. Only the key used with a
    // file has a placeholder, so the argument is set only then.
    if (Is(action, {"doRevealInFinder:"})) {
        ScriptMenuPresentation result = Enabled(flags.hasFile);
        result.titleTable = QStringLiteral("PellamKit");
        result.titleKey = flags.hasFile ? QStringLiteral("RevealXInFinder") : QStringLiteral("RevealInFinder");
        if (flags.hasFile)
            result.titleArgument = flags.displayName;
        return result;
    }
    // The applet options can be set in every kind: they are kept with the document and take
    // effect once it is saved as an application.
    if (Is(action, {"doToggleShowStartup:"}))
        return Checked(true, flags.showStartup);
    if (Is(action, {"doToggleStayOpen:"}))
        return Checked(true, flags.stayOpen);
    if (Is(action, {"doToggle32BitOnly:"}))
        return Checked(true, flags.is32BitOnly);
    // The literal title bypasses the string tables, and `enabled` keeps its default of true.
    if (Is(action, {"doSetDefaultWindowSizeAndState:"})) {
        ScriptMenuPresentation result;
        result.literalTitle = true;
        result.titleKey = QStringLiteral("Set Default Script Size & State...");
        return result;
    }
    // From here on the sheet rule applies.
    return ValidateScriptMenuItem(action, tag, flags);
}
