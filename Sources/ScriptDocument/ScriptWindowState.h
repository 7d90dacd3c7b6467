#pragma once
// The script window's state as the script file keeps it, and the window's load: the layout
// and the document's view settings as a dictionary of the keys the files keep
// ("windowFrame", "selectionLocation", "showStartup", ...), that dictionary as stored data,
// a state kept until the window exists, and the document's part of a new window's set-up.
#include <QByteArray>
#include <QRect>
#include <QString>
#include <QVariantMap>

#include <optional>

class QWidget;
class ScriptDocumentBase;

class ScriptWindowState {
public:
    explicit ScriptWindowState(ScriptDocumentBase& document);

    // The dictionary of the window's layout and the document's view settings.
    QVariantMap windowStateDictionary() const;
    // Applies such a dictionary; a value of the wrong kind counts as absent and numbers are
    // clamped to what the window can show. Kept until the window exists when it does not yet.
    void setWindowStateDictionary(const QVariantMap& state, bool positionWindows);
    // The dictionary as stored data: its plain values in the sequential archive.
    QByteArray windowState() const;
    // Decodes and applies stored data (the archive, or the versioned JSON document of earlier
    // builds); false (and nothing changed) when it is not window-state data this program reads.
    bool setWindowState(const QByteArray& data, bool positionWindows);
    // The "meta-data" entry: "kMDItemKeywords" with the language's name.
    QVariantMap metaDataDictionary() const;
    // The state kept while the window does not exist (none once applied); a file's read adds
    // what it found to it.
    std::optional<QVariantMap>& pendingWindowState() { return m_pendingWindowState; }
    // Applies a window state kept while the window did not exist (once).
    void applyPendingWindowState();

    // The document's part of a new window's set-up, once its views exist: loading state
    // meanwhile, the window state read with the script (or, for a new document, the stored
    // defaults or a new window's size; text set before keeps its place), the kept error's
    // range marked and selected, then stopped and known to the shared event log window.
    // Failures on the way are dropped: the window opens anyway.
    void windowControllerDidLoadNib();

    // Zooming: the default frame within the screen area the visible inspector panels leave.
    static QRect standardFrame(QWidget* window, QRect defaultFrame);

private:
    // The breakpoints as the window state keeps them ("breakpoints": a list of maps with
    // "paraNo"), and their restore (lines the text no longer has are skipped).
    QVariantList savedBreakpoints() const;
    void restoreSavedBreakpoints(const QVariant& saved);

    ScriptDocumentBase& m_document;
    std::optional<QVariantMap> m_pendingWindowState;
    bool m_pendingPositionWindows = false;
};

// Reading a window-state dictionary read from a file: a value of another kind counts as
// absent (the fallback), numbers are clamped to the range given.
namespace WindowStateValues {
bool Bool(const QVariantMap& state, const QString& key, bool fallback);
double Number(const QVariantMap& state, const QString& key, double fallback, double lowest, double highest);
QVariantMap Map(const QVariantMap& state, const QString& key);
QString String(const QVariantMap& state, const QString& key);
}  // namespace WindowStateValues
