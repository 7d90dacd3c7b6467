// Things dragged onto the script's text beyond plain text: files (which open the drop sheet),
// object references (inserted as script text), whole application dictionaries (a tell
// block for the application) and single dictionary entries (their tell block, call or handler). While such a drag moves over the text the view tracks the
// offset where it would drop and draws the drop caret there. Any other drag is left to the
// editor's own handling.

#include "ScriptEditor/TLOSAScriptTextView.h"
#include "languages/AppleScriptLiterals.h"

#include "ScriptEditor/TLOSAScriptDropTask.h"
#include "ScriptEditor/TLOSAScriptEntryDrop.h"

#include "services/DisplayText.h"

#include "MacToolboxLib/CFileSpec.h"

#include "AppKit/Application.h"
#include "AppKit/Pasteboard.h"
#include "Files/Files.h"

#include <QDragEnterEvent>
#include <QDragLeaveEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QRegularExpression>
#include <QTimer>

#include <algorithm>

using AppKit::TextRange;

namespace {

const QString kFilesPromisePboardType = QStringLiteral("NSFilesPromisePboardType");
const QString kDictionaryPboardType = QStringLiteral("kDictionaryPboardType");
const QString kDictionaryEntryPboardType = QStringLiteral("kDictionaryEntryPboardType");

// Whether the drag's string only repeats its files: on this desktop a file manager's drag
// carries beside the files their URLs (or paths) as text, a line each.
bool StringRepeatsFiles(AppKit::Pasteboard* board)
{
    const QStringList paths = board->propertyListForType(AppKit::FilenamesPboardType).toStringList();
    if (paths.isEmpty())
        return false;
    const QStringList lines =
        board->stringForType(AppKit::StringPboardType).split(QRegularExpression(QStringLiteral("[\r\n]+")), Qt::SkipEmptyParts);
    return std::all_of(lines.begin(), lines.end(), [&](const QString& line) {
        const QString item = line.trimmed();
        const QUrl url(item);
        return paths.contains(url.isLocalFile() ? url.toLocalFile() : item);
    });
}

// Files, with no string beside them but one that only repeats them: a string of its own makes
// the drag a text drag.
bool IsFileDrag(const QStringList& types, AppKit::Pasteboard* board)
{
    if (!types.contains(AppKit::FilenamesPboardType) && !types.contains(kFilesPromisePboardType))
        return false;
    return !types.contains(AppKit::StringPboardType) || StringRepeatsFiles(board);
}

QStringList DragTypes(const QMimeData* mime)
{
    AppKit::Pasteboard* board = AppKit::Pasteboard::drag();
    board->readMimeData(mime);
    return board->types();
}

bool IsLineBreak(QChar c)
{
    return c == QChar(0x000D) || c == QChar(0x000A) || c == QChar(0x2029);
}

TLOSAScriptEntryDropWriter& EntryDropWriter()
{
    static TLOSAScriptEntryDropWriter writer;
    return writer;
}

TLOSAScriptLinkDropWriter& LinkDropWriter()
{
    static TLOSAScriptLinkDropWriter writer;
    return writer;
}

void Beep()
{
    if (auto* application = AppKit::Application::shared())
        application->beep();
}

}  // namespace

void TLOSASetScriptEntryDropWriter(TLOSAScriptEntryDropWriter writer)
{
    EntryDropWriter() = std::move(writer);
}

void TLOSASetScriptLinkDropWriter(TLOSAScriptLinkDropWriter writer)
{
    LinkDropWriter() = std::move(writer);
}

bool TLOSAScriptTextView::isSpecialDrag(const QStringList& types) const
{
    // The types are those of the drag pasteboard, which DragTypes and dropEvent fill.
    return IsFileDrag(types, AppKit::Pasteboard::drag()) || types.contains(kDictionaryPboardType) || types.contains(kDictionaryEntryPboardType) ||
           types.contains(TLOSAScriptTextViewObjectReferencePboardType);
}

void TLOSAScriptTextView::dragEnterEvent(QDragEnterEvent* event)
{
    if (isEditable() && isSpecialDrag(DragTypes(event->mimeData()))) {
        event->setDropAction(Qt::CopyAction);
        event->accept();
        trackDrop(event->position());
        return;
    }
    QVXTextView::dragEnterEvent(event);
}

void TLOSAScriptTextView::dragMoveEvent(QDragMoveEvent* event)
{
    if (!isSpecialDrag(DragTypes(event->mimeData()))) {
        QVXTextView::dragMoveEvent(event);
        return;
    }
    trackDrop(event->position());
    event->setDropAction(Qt::CopyAction);
    event->accept();
}

void TLOSAScriptTextView::trackDrop(QPointF viewportPoint)
{
    const QRectF visible = visibleRect();
    const QPointF point = viewportPoint + QPointF(visible.x() - textContainerInset().x(), visible.y());
    qsizetype offset = characterAtPoint(point);
    const QString& text = sourceText();
    // Over the final line break and below the last line the drop goes after that break.
    if (!text.isEmpty() && offset == text.size() - 1 && IsLineBreak(text.at(offset))) {
        QRectF area = rangeArea(makeClippedRange(offset - 1, 1));
        area.setLeft(0);
        area.setWidth(9999999.0);
        if (point.y() > area.bottom())
            offset = text.size();
    }
    updateDropArea(int(offset));
}

void TLOSAScriptTextView::updateDropArea(int location)
{
    if (location == mDropLocation)
        return;
    auto redraw = [this](int at) {
        if (at >= 0)
            viewport()->update(contentToViewport(rangeArea(makeClippedRange(at - 1, 2))).adjusted(-2, -2, 2, 2).toAlignedRect());
    };
    redraw(mDropLocation);
    mDropLocation = location;
    redraw(mDropLocation);
}

void TLOSAScriptTextView::dragLeaveEvent(QDragLeaveEvent* event)
{
    updateDropArea(-1);
    QVXTextView::dragLeaveEvent(event);
}

void TLOSAScriptTextView::dropEvent(QDropEvent* event)
{
    AppKit::Pasteboard* board = AppKit::Pasteboard::drag();
    board->readMimeData(event->mimeData());
    const QStringList types = board->types();
    // A link from a dictionary page is entered and tracked as the text it also carries, and
    // dropped here.
    const bool link = types.contains(AppKit::WebURLsWithTitlesPboardType);
    if (!isSpecialDrag(types) && !link) {
        updateDropArea(-1);
        QVXTextView::dropEvent(event);
        return;
    }
    if (!isSpecialDrag(types)) {
        // The editor tracked the link as text: its own drop caret goes.
        QDragLeaveEvent leave;
        QVXTextView::dragLeaveEvent(&leave);
        trackDrop(event->position());
    } else if (mDropLocation < 0) {
        trackDrop(event->position());
    }
    mDragSource = event->source();
    const bool done = performDrop(board);
    mDragSource = nullptr;
    updateDropArea(-1);
    if (done) {
        event->setDropAction(Qt::CopyAction);
        event->accept();
    } else {
        event->ignore();
    }
}

void TLOSAScriptTextView::placeInsertionPointForDrop(qsizetype location)
{
    const TextRange selection = selectedRange();
    // Unsigned: a location before the selection counts as outside it too.
    if (quint64(location - selection.location) >= quint64(selection.length))
        setSelectedRange({location, 0});
}

void TLOSAScriptTextView::nameUndoStep(const QString& name)
{
    setUndoActionName(name);
}

bool TLOSAScriptTextView::performDrop(AppKit::Pasteboard* pasteboard)
{
    const QStringList types = pasteboard->types();
    const int location = mDropLocation < 0 ? int(selectedRange().location) : mDropLocation;
    // The document may refuse any change (while the script runs, for one).
    if (!isEditable() || !shouldChangeTextInRange({location, 0}, QStringLiteral("placeholdre")))
        return false;
    try {
        if (types.contains(kDictionaryEntryPboardType)) {
            // Inside the selection the selection stays: the entry's text wraps its lines.
            const TextRange before = selectedRange();
            placeInsertionPointForDrop(location);
            if (EntryDropWriter() && EntryDropWriter()(this, pasteboard))
                return true;
            setSelectedRange(before);
            if (!types.contains(kDictionaryPboardType)) {
                Beep();
                return false;
            }
        }
        if (types.contains(kDictionaryPboardType)) {
            const QStringList paths = pasteboard->propertyListForType(AppKit::FilenamesPboardType).toStringList();
            if (paths.isEmpty())
                throw long(-43);
            const QByteArray path = paths.first().toUtf8();
            FSRef file;
            if (FSPathMakeRef(reinterpret_cast<const UInt8*>(path.constData()), &file, nullptr) != noErr)
                throw long(-43);
            const QString name = QString::fromStdU16String(GetBundleDisplayName(CFileSpec(file)));
            QVXClipping block;
            block.appendTemplate(QStringLiteral("tell application "));
            block.appendLiteral(AppleScriptSource::StringLiteral(name));
            block.appendTemplate(QStringLiteral("\n\t[[selection:-- your code goes here]]\nend tell\n"));
            placeInsertionPointForDrop(location);
            insertGeneratedText(block);
            nameUndoStep(QStringLiteral("Drop Application"));
            return true;
        }
        if (IsFileDrag(types, pasteboard)) {
            const QStringList paths = pasteboard->propertyListForType(AppKit::FilenamesPboardType).toStringList();
            if (paths.isEmpty())
                return false;  // promised files only
            // The sheet opens once the drag has finished.
            QPointer<TLOSAScriptTextView> self(this);
            auto task = std::make_shared<TLOSAScriptDropTask>(this, paths, location);
            QTimer::singleShot(0, this, [task, self] {
                if (self)
                    task->performDrop(self);
            });
            return true;
        }
        if (types.contains(TLOSAScriptTextViewObjectReferencePboardType)) {
            // The reference is written for the place it lands: the tell blocks around the drop
            // point, and the statement there (left open for a value or finished), not those of
            // a selection elsewhere.
            placeInsertionPointForDrop(location);
            const std::optional<QVXClipping> clipping = objectReferenceClipping(pasteboard, true);
            if (clipping) {
                insertGeneratedText(*clipping);
                nameUndoStep(QStringLiteral("Drop Object Reference"));
            }
            return true;
        }
        if (types.contains(AppKit::WebURLsWithTitlesPboardType)) {
            // Only a dictionary window's page: the viewer reads its own link.
            const TextRange before = selectedRange();
            placeInsertionPointForDrop(location);
            if (LinkDropWriter() && LinkDropWriter()(this, mDragSource, pasteboard))
                return true;
            setSelectedRange(before);
            return false;
        }
    } catch (long) {
        Beep();
        return false;
    }
    return false;
}
