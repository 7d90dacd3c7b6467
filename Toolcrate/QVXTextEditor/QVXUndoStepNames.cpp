#include "QVXTextEditor/QVXUndoStepNames.h"

#include <QCoreApplication>
#include <QScrollBar>

#include <algorithm>
#include <unordered_map>

namespace {

using B = QsciScintillaBase;

// One record per document, for as long as a view holds it.
std::unordered_map<void*, std::weak_ptr<QVXUndoStepNames>>& Records()
{
    // Never destroyed: views may let go of their records while the program ends.
    static auto* records = new std::unordered_map<void*, std::weak_ptr<QVXUndoStepNames>>;
    return *records;
}

void* DocumentOf(QsciScintillaBase* editor)
{
    return editor ? editor->SendScintillaPtrResult(B::SCI_GETDOCPOINTER) : nullptr;
}

// The hidden editor each document's owner keeps on it to hear for its record (hearThrough).
std::unordered_map<void*, QPointer<QsciScintillaBase>>& Ears()
{
    static auto* ears = new std::unordered_map<void*, QPointer<QsciScintillaBase>>;
    return *ears;
}

}  // namespace

std::shared_ptr<QVXUndoStepNames> QVXUndoStepNames::forEditor(QsciScintillaBase* editor)
{
    void* document = DocumentOf(editor);
    if (!document)
        return nullptr;
    std::shared_ptr<QVXUndoStepNames> record = Records()[document].lock();
    if (!record) {
        record.reset(new QVXUndoStepNames(document, editor));
        Records()[document] = record;
    }
    if (std::find(record->mHolders.begin(), record->mHolders.end(), editor) == record->mHolders.end())
        record->mHolders.emplace_back(editor);
    return record;
}

void QVXUndoStepNames::letGo(QsciScintillaBase* editor)
{
    std::erase_if(mHolders, [editor](const QPointer<QsciScintillaBase>& holder) { return !holder || holder == editor; });
    if (!mWatcher || mWatcher->parentWidget() != editor)
        return;
    mWatcher->setParent(mHolders.empty() ? nullptr : mHolders.front().data());
    mWatcher->hide();
}

void QVXUndoStepNames::hearThrough(QsciScintillaBase* editor)
{
    void* document = DocumentOf(editor);
    if (!document)
        return;
    editor->SendScintilla(B::SCI_SETMODEVENTMASK, long(editor->SendScintilla(B::SCI_GETMODEVENTMASK)) | kNotices);
    Ears()[document] = editor;
    QObject::connect(editor, &QObject::destroyed, [document, editor] {
        const auto found = Ears().find(document);
        if (found != Ears().end() && (!found->second || found->second.data() == editor))
            Ears().erase(found);
    });
}

void QVXUndoStepNames::stepBegunIn(QsciScintillaBase* editor)
{
    const auto found = Records().find(DocumentOf(editor));
    if (found == Records().end())
        return;
    if (auto record = found->second.lock())
        record->stepBegun();
}

void QVXUndoStepNames::emptyHistoryOf(QsciScintillaBase* editor)
{
    editor->SendScintilla(QsciScintillaBase::SCI_EMPTYUNDOBUFFER);
    const auto found = Records().find(DocumentOf(editor));
    if (found == Records().end())
        return;
    if (auto record = found->second.lock()) {
        record->mNames.clear();
        record->mNext = 0;
    }
}

QVXUndoStepNames::QVXUndoStepNames(void* document, QsciScintillaBase* editor) : mDocument(document)
{
    const auto ear = Ears().find(document);
    if (ear != Ears().end() && ear->second && DocumentOf(ear->second) == document)
        listenTo(ear->second);
    else
        watchWithOwnEditor(editor);
}

void QVXUndoStepNames::listenTo(QsciScintillaBase* editor)
{
    mHeard = QObject::connect(editor, &QsciScintillaBase::SCN_MODIFIED,
                              [this](int, int type, const char*, int, int, int, int, int, int, int) { heard(type); });
    // Should the owner's editor go first, the record keeps hearing through one of its own.
    mEarGone = QObject::connect(editor, &QObject::destroyed, [this] {
        QObject::disconnect(mHeard);
        std::erase_if(mHolders, [](const QPointer<QsciScintillaBase>& holder) { return !holder; });
        if (!mHolders.empty() && !QCoreApplication::closingDown())
            watchWithOwnEditor(mHolders.front());
    });
}

void QVXUndoStepNames::watchWithOwnEditor(QsciScintillaBase* parent)
{
    mWatcher = new QsciScintillaBase(parent);
    mWatcher->setAttribute(Qt::WA_DontShowOnScreen);
    mWatcher->hide();
    // The hidden editor's scroll bars are never seen. Their ranges change with each edit that
    // adds or removes lines, and each change would post a new layout of the editor's scroll
    // area: thousands of them after a Replace All.
    mWatcher->verticalScrollBar()->blockSignals(true);
    mWatcher->horizontalScrollBar()->blockSignals(true);
    // Showing the document holds a reference to it for as long as the record lives.
    mWatcher->SendScintilla(B::SCI_SETDOCPOINTER, 0UL, mDocument);
    // Only the first change of each step and the last change of each step taken back or done
    // again are heard: a notice passes when its type shares a bit with the mask.
    mWatcher->SendScintilla(B::SCI_SETMODEVENTMASK, kNotices);
    QObject::connect(mWatcher.data(), &QsciScintillaBase::SCN_MODIFIED, mWatcher.data(),
                     [this](int, int type, const char*, int, int, int, int, int, int, int) { heard(type); });
}

void QVXUndoStepNames::heard(int type)
{
    if ((type & B::SC_STARTACTION) && (type & B::SC_PERFORMED_USER))
        stepBegun();
    else if ((type & B::SC_LASTSTEPINUNDOREDO) && (type & B::SC_PERFORMED_UNDO))
        stepUndone();
    else if ((type & B::SC_LASTSTEPINUNDOREDO) && (type & B::SC_PERFORMED_REDO))
        stepRedone();
}

QVXUndoStepNames::~QVXUndoStepNames()
{
    QObject::disconnect(mHeard);
    QObject::disconnect(mEarGone);
    delete mWatcher.data();
    const auto found = Records().find(mDocument);
    if (found != Records().end() && found->second.expired())
        Records().erase(found);
}

void QVXUndoStepNames::stepBegun()
{
    // A new step drops the steps that could have been done again.
    if (mNext < 0) {
        mNames.clear();
        mNext = 0;
    }
    mNames.resize(std::size_t(mNext));
    mNames.emplace_back();
    ++mNext;
}

void QVXUndoStepNames::stepUndone()
{
    --mNext;
}

void QVXUndoStepNames::stepRedone()
{
    ++mNext;
}

void QVXUndoStepNames::nameLastStep(const QString& name)
{
    if (mNext >= 1 && std::size_t(mNext) <= mNames.size())
        mNames[std::size_t(mNext - 1)] = name;
}

QString QVXUndoStepNames::undoName() const
{
    return mNext >= 1 && std::size_t(mNext) <= mNames.size() ? mNames[std::size_t(mNext - 1)] : QString();
}

QString QVXUndoStepNames::redoName() const
{
    return mNext >= 0 && std::size_t(mNext) < mNames.size() ? mNames[std::size_t(mNext)] : QString();
}
