#include "QVXTextEditor/QVXUndoStepNames.h"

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

void QVXUndoStepNames::stepBegunIn(QsciScintillaBase* editor)
{
    const auto found = Records().find(DocumentOf(editor));
    if (found == Records().end())
        return;
    if (auto record = found->second.lock())
        record->stepBegun();
}

QVXUndoStepNames::QVXUndoStepNames(void* document, QsciScintillaBase* editor)
    : mDocument(document), mWatcher(new QsciScintillaBase(editor))
{
    mWatcher->setAttribute(Qt::WA_DontShowOnScreen);
    mWatcher->hide();
    // The hidden editor's scroll bars are never seen. Their ranges change with each edit that
    // adds or removes lines, and each change would post a new layout of the editor's scroll
    // area: thousands of them after a Replace All.
    mWatcher->verticalScrollBar()->blockSignals(true);
    mWatcher->horizontalScrollBar()->blockSignals(true);
    // Showing the document holds a reference to it for as long as the record lives.
    mWatcher->SendScintilla(B::SCI_SETDOCPOINTER, 0UL, document);
    // Only the first change of each step and the last change of each step taken back or done
    // again are heard: a notice passes when its type shares a bit with the mask.
    mWatcher->SendScintilla(B::SCI_SETMODEVENTMASK, long(B::SC_STARTACTION | B::SC_LASTSTEPINUNDOREDO));
    QObject::connect(mWatcher.data(), &QsciScintillaBase::SCN_MODIFIED, mWatcher.data(),
                     [this](int, int type, const char*, int, int, int, int, int, int, int) {
                         if ((type & B::SC_STARTACTION) && (type & B::SC_PERFORMED_USER))
                             stepBegun();
                         else if ((type & B::SC_LASTSTEPINUNDOREDO) && (type & B::SC_PERFORMED_UNDO))
                             stepUndone();
                         else if ((type & B::SC_LASTSTEPINUNDOREDO) && (type & B::SC_PERFORMED_REDO))
                             stepRedone();
                     });
}

QVXUndoStepNames::~QVXUndoStepNames()
{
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
