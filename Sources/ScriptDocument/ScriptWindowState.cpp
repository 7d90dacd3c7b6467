// The script window's state as the script file keeps it: the dictionary, its stored form and a
// state kept until the window exists.

#include "ScriptDocument/ScriptWindowState.h"

#include "ScriptDocument/ScriptDocumentBase.h"
#include "ScriptDocument/ScriptEventLog.h"
#include "ScriptDocument/ScriptResultPanes.h"
#include "ScriptDocument/XTLOSAScriptModel.h"

#include "languages/COSALanguage.h"

#include "CarbonCore/MacErrors.h"
#include "Foundation/SequentialArchive.h"
#include "CocoaAdditions/QVXWindowAdditions.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// Window-state data: the dictionary in the sequential archive, where the metadata importer
// finds its "meta-data". Earlier builds stored a JSON object naming its format and version
// around the dictionary; that form is still read.
const QString kWindowStateFormat = QStringLiteral("Traceleaf window state");
// Compared for equality, not as a minimum: a wrapper with any other number is refused, and so is
// one whose version is missing or not a whole number, since that reads as -1.
constexpr int kWindowStateVersion = 1;
// Larger data is not window state.
constexpr qsizetype kMaximumWindowStateSize = 1 << 20;

}  // namespace

namespace WindowStateValues {

// Nothing is converted: a number 1 or a string "true" gives the fallback, as does a missing key,
// whose invalid QVariant has no matching type.
bool Bool(const QVariantMap& state, const QString& key, bool fallback)
{
    const QVariant value = state.value(key);
    return value.typeId() == QMetaType::Bool ? value.toBool() : fallback;
}

// Integers and floating kinds both count, because the same value can come back as either after
// storage. With a range of 0 to 1 a stored 3 gives 1.0, while the string "3" gives the fallback,
// which is returned unclamped. The caller must pass lowest no greater than highest, as std::clamp
// requires.
double Number(const QVariantMap& state, const QString& key, double fallback, double lowest, double highest)
{
    const QVariant value = state.value(key);
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::Float: {
        const double number = value.toDouble();
        // A NaN would pass through std::clamp unchanged, and callers cast the result to int.
        if (!std::isfinite(number))
            return fallback;
        return std::clamp(number, lowest, highest);
    }
    default:
        return fallback;
    }
}

// A missing key, a value of another kind and a stored empty map all give an empty map, so callers
// cannot tell them apart.
QVariantMap Map(const QVariantMap& state, const QString& key)
{
    const QVariant value = state.value(key);
    return value.typeId() == QMetaType::QVariantMap ? value.toMap() : QVariantMap();
}

QString String(const QVariantMap& state, const QString& key)
{
    const QVariant value = state.value(key);
    return value.typeId() == QMetaType::QString ? value.toString() : QString();
}

}  // namespace WindowStateValues

ScriptWindowState::ScriptWindowState(ScriptDocumentBase& document) : m_document(document) {}

// Without a language the map is empty, but windowStateDictionary still writes it under
// "meta-data".
QVariantMap ScriptWindowState::metaDataDictionary() const
{
    QVariantMap metaData;
    if (m_document.m_language)
        metaData.insert(QStringLiteral("kMDItemKeywords"),
                        QVariantList{QString::fromStdU16String(m_document.m_language->GetName())});
    return metaData;
}

QVariantMap ScriptWindowState::windowStateDictionary() const
{
    QVariantMap state;
    state.insert(QStringLiteral("showStartup"), m_document.m_saveSettings.showStartup);
    state.insert(QStringLiteral("stayOpen"), m_document.m_saveSettings.stayOpen);
    state.insert(QStringLiteral("showDescriptionRulers"), m_document.m_showDescriptionRulers);
    state.insert(QStringLiteral("traceSpeed"), m_document.m_run.traceSpeed);
    state.insert(QStringLiteral("chevronSyntax"), m_document.showInChevronSyntax());
    // Stored as start and length, not start and end: a selection from 10 to 25 becomes location
    // 10, length 15, and setWindowStateDictionary adds them up again.
    int start = 0, end = 0;
    m_document.selectedRange(start, end);
    state.insert(QStringLiteral("selectionLocation"), start);
    state.insert(QStringLiteral("selectionLength"), end - start);
    if (m_document.m_editorView)
        state.insert(QStringLiteral("editorState"), m_document.m_editorView->saveState());
    state.insert(QStringLiteral("errorsDividerPos"), 0.0);
    state.insert(QStringLiteral("eventLogState"), m_document.eventLogPart().eventLogState());
    state.insert(QStringLiteral("resultInViewerState"), m_document.resultInViewerState());
    state.insert(QStringLiteral("meta-data"), metaDataDictionary());
    m_document.m_resultPanes->saveResultPanesState(state);
    state.insert(QStringLiteral("breakpoints"), savedBreakpoints());
    m_document.saveWindowState(state);
    return state;
}

// Works in two stages: the document's own settings apply at once, the window's only when the
// editor view exists. A state that had to wait is passed through here again whole, so the first
// stage runs twice for it and must bear repeating.
void ScriptWindowState::setWindowStateDictionary(const QVariantMap& state, bool positionWindows)
{
    using namespace WindowStateValues;
    m_document.setShowStartup(Bool(state, QStringLiteral("showStartup"), m_document.m_saveSettings.showStartup));
    m_document.setStayOpen(Bool(state, QStringLiteral("stayOpen"), m_document.m_saveSettings.stayOpen));
    // Unlike the two settings above, which are set again to their current value when absent, this
    // setter is not called at all without a stored bool.
    if (state.value(QStringLiteral("showDescriptionRulers")).typeId() == QMetaType::Bool)
        m_document.setShowDescriptionRulers(state.value(QStringLiteral("showDescriptionRulers")).toBool());
    if (state.value(QStringLiteral("chevronSyntax")).typeId() == QMetaType::Bool)
        m_document.applyChevronSyntax(state.value(QStringLiteral("chevronSyntax")).toBool());
    m_document.m_eventLog->restoreEventLogState(Map(state, QStringLiteral("eventLogState")));
    m_document.m_resultPanes->setResultInViewerState(Map(state, QStringLiteral("resultInViewerState")));
    // A state without this key leaves the present breakpoints alone, whereas an empty list clears
    // them.
    if (state.contains(QStringLiteral("breakpoints")))
        restoreSavedBreakpoints(state.value(QStringLiteral("breakpoints")));
    if (!m_document.m_editorView) {
        // The rest belongs to the window: kept until it exists.
        m_pendingWindowState = state;
        m_pendingPositionWindows = positionWindows;
        return;
    }
    // A state applied directly replaces an older kept one, which must not be applied over it
    // later.
    m_pendingWindowState.reset();
    m_document.runControl().setTraceSpeed(Number(state, QStringLiteral("traceSpeed"), m_document.m_run.traceSpeed, 0.0, 1.0));
    m_document.restoreWindowState(state, positionWindows);
    m_document.m_resultPanes->restoreResultPanesState(state);
    const QVariantMap editorState = Map(state, QStringLiteral("editorState"));
    if (!editorState.isEmpty())
        m_document.m_editorView->restoreState(editorState);
    // The largest int is exact as a double, so values clamped to it can be cast to int below.
    constexpr double kLargest = std::numeric_limits<int>::max();
    // Clamped as setSelectedRange clamps: a start before the text shortens the range.
    const double location = Number(state, QStringLiteral("selectionLocation"), 0.0, -kLargest, kLargest);
    const double length = Number(state, QStringLiteral("selectionLength"), 0.0, 0.0, kLargest);
    // The sum is made in double, where it cannot overflow: location 2147483647 with length 10
    // comes back to 2147483647. Location -5 with length 10 ends at 5.
    const double end = std::clamp(location + length, -kLargest, kLargest);
    m_document.setSelectedRange(int(location), int(end));
}

void ScriptWindowState::applyPendingWindowState()
{
    // Without an editor view the kept state stays in place for a later call.
    if (!m_pendingWindowState || !m_document.m_editorView)
        return;
    // A copy is needed: setWindowStateDictionary resets m_pendingWindowState while it still reads
    // the map it was given.
    const QVariantMap pending = *m_pendingWindowState;
    m_pendingWindowState.reset();
    // Loading the window counts as no edit.
    const int previous = m_document.state();
    m_document.m_run.storeState(kStateLoading);
    setWindowStateDictionary(pending, m_pendingPositionWindows);
    // Puts back whatever state the caller had; windowControllerDidLoadNib has set loading itself
    // and moves on to stopped afterwards.
    m_document.m_run.storeState(previous);
}

QByteArray ScriptWindowState::windowState() const
{
    // Plain values only: the views' states may hold kinds the archive has no form for, which
    // a round through JSON turns into strings, numbers, lists and dictionaries.
    const QVariantMap plain = QJsonObject::fromVariantMap(windowStateDictionary()).toVariantMap();
    QByteArray data;
    // A failure gives empty data, which setWindowState refuses.
    if (Foundation::ArchiveSequentially(plain, data) != noErr)
        return QByteArray();
    return data;
}

bool ScriptWindowState::setWindowState(const QByteArray& data, bool positionWindows)
{
    // Exactly 1048576 bytes still pass; one more is refused before any decoding.
    if (data.isEmpty() || data.size() > kMaximumWindowStateSize)
        return false;
    QVariant archived;
    if (Foundation::UnarchiveSequentially(data, archived) == noErr) {
        // Data that decodes as an archive is judged as one: a root that is not a dictionary is
        // refused without trying JSON.
        if (archived.typeId() != QMetaType::QVariantMap)
            return false;
        setWindowStateDictionary(archived.toMap(), positionWindows);
        return true;
    }
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(data, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return false;
    // Format, version and state are all checked before anything is applied, so a refused wrapper
    // changes nothing.
    const QJsonObject wrapper = document.object();
    if (wrapper.value(QStringLiteral("format")).toString() != kWindowStateFormat
        || wrapper.value(QStringLiteral("version")).toInt(-1) != kWindowStateVersion
        || !wrapper.value(QStringLiteral("state")).isObject())
        return false;
    setWindowStateDictionary(wrapper.value(QStringLiteral("state")).toObject().toVariantMap(), positionWindows);
    return true;
}

QRect ScriptWindowState::standardFrame(QWidget* window, QRect defaultFrame)
{
    return defaultFrame.intersected(QVX::UsableAreaAvoidingWindows(window, QVX::VisiblePalettes(window)));
}

// Temporary breakpoints are left out, so they do not outlast the session through the file.
QVariantList ScriptWindowState::savedBreakpoints() const
{
    QVariantList saved;
    for (const auto& breakpoint : m_document.m_editorModel->breakpointSet())
        if (!breakpoint.temporary)
            saved.append(QVariantMap{{QStringLiteral("paraNo"), QVariant(int(breakpoint.paragraph))}});
    return saved;
}

void ScriptWindowState::restoreSavedBreakpoints(const QVariant& saved)
{
    // Returns before the clearing below, so a value of the wrong kind costs no breakpoints.
    if (saved.typeId() != QMetaType::QVariantList)
        return;
    // The limit comes from the present text, so the script's source must be in place before its
    // breakpoints are restored.
    const SInt32 lastParagraph = m_document.m_editorModel->offsetToParagraph(SInt32(m_document.sourceString().size()));
    m_document.m_editorModel->clearAllBreakpoints();
    for (const QVariant& entry : saved.toList()) {
        // An entry that is not a map, or lacks the key, yields an invalid value; toInt then
        // reports failure and the entry is skipped.
        const QVariant number = entry.toMap().value(QStringLiteral("paraNo"));
        bool ok = false;
        const int paragraph = number.toInt(&ok);
        // Paragraphs count from 0: if the last is 9, then 9 is restored while 10 and -1 are
        // skipped.
        if (ok && paragraph >= 0 && paragraph <= lastParagraph)
            m_document.m_editorModel->setParagraphBP(paragraph, kParagraphBP);
    }
}
