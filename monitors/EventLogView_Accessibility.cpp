// The log as assistive technologies read it: a list with one item for each line of the text
// the view keeps, each item named by its line's text and placed where the line is drawn.
//
// The items are made when a reader asks for them and kept by the line's number since the log
// began (EventLogText::firstLineNumber), so an item stays with its line while older lines are
// dropped or the log is cleared; items of lines that are gone are let go as the list is asked
// again. The empty line after the last line end is no item: nothing is drawn there.
#include "EventLogView.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QHash>
#include <QPointer>

#include <limits>

namespace {

class EventLogLineAccessible final : public QAccessibleInterface {
public:
    EventLogLineAccessible(EventLogView* view, qint64 lineNumber) : mView(view), mLineNumber(lineNumber) {}

    // The line's index in the text the view keeps now; -1 once it is gone.
    qsizetype line() const
    {
        if (!mView)
            return -1;
        const EventLogText& text = mView->logText();
        const qint64 index = mLineNumber - text.firstLineNumber();
        return index >= 0 && index < text.lineCount() ? qsizetype(index) : -1;
    }

    bool isValid() const override { return line() >= 0; }
    QObject* object() const override { return nullptr; }
    QWindow* window() const override
    {
        QAccessibleInterface* list = parent();
        return list ? list->window() : nullptr;
    }
    QAccessibleInterface* parent() const override
    {
        return mView ? QAccessible::queryAccessibleInterface(mView.data()) : nullptr;
    }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    QAccessibleInterface* focusChild() const override { return nullptr; }

    QString text(QAccessible::Text kind) const override
    {
        const qsizetype at = line();
        if (at < 0 || (kind != QAccessible::Name && kind != QAccessible::Value))
            return {};
        return mView->logText().lineText(at);
    }
    void setText(QAccessible::Text, const QString&) override {}

    QRect rect() const override
    {
        const qsizetype at = line();
        if (at < 0)
            return {};
        const QRect drawn = mView->lineRect(at);
        if (drawn.isEmpty())
            return {};
        return QRect(mView->viewport()->mapToGlobal(drawn.topLeft()), drawn.size());
    }
    QAccessible::Role role() const override { return QAccessible::ListItem; }
    QAccessible::State state() const override
    {
        QAccessible::State state;
        state.readOnly = true;
        state.selectable = true;
        if (rect().isEmpty()) {
            state.invisible = true;
            state.offscreen = true;
        }
        return state;
    }

private:
    QPointer<EventLogView> mView;
    qint64 mLineNumber;
};

class EventLogAccessible final : public QAccessibleWidget {
public:
    explicit EventLogAccessible(EventLogView* view) : QAccessibleWidget(view, QAccessible::List) {}

    ~EventLogAccessible() override
    {
        for (QAccessible::Id id : std::as_const(mLines))
            QAccessible::deleteAccessibleInterface(id);
    }

    EventLogView* view() const { return static_cast<EventLogView*>(widget()); }

    int childCount() const override
    {
        const EventLogText& text = view()->logText();
        qsizetype lines = text.lineCount();
        if (text.lineLength(lines - 1) == 0)
            --lines;
        return int(std::min<qsizetype>(lines, std::numeric_limits<int>::max()));
    }

    QAccessibleInterface* child(int index) const override
    {
        if (index < 0 || index >= childCount())
            return nullptr;
        forgetDroppedLines();
        const qint64 number = view()->logText().firstLineNumber() + index;
        auto found = mLines.constFind(number);
        if (found != mLines.constEnd())
            return QAccessible::accessibleInterface(*found);
        auto* line = new EventLogLineAccessible(view(), number);
        mLines.insert(number, QAccessible::registerAccessibleInterface(line));
        return line;
    }

    int indexOfChild(const QAccessibleInterface* child) const override
    {
        auto* line = dynamic_cast<const EventLogLineAccessible*>(child);
        if (!line || line->parent() != this)
            return -1;
        const qsizetype at = line->line();
        return at >= 0 && at < childCount() ? int(at) : -1;
    }

    QAccessibleInterface* childAt(int x, int y) const override
    {
        const QPoint point = view()->viewport()->mapFromGlobal(QPoint(x, y));
        if (!view()->viewport()->rect().contains(point))
            return nullptr;
        const qsizetype line = view()->logText().lineAt(view()->positionAt(point));
        return line < childCount() ? child(int(line)) : nullptr;
    }

private:
    void forgetDroppedLines() const
    {
        const qint64 first = view()->logText().firstLineNumber();
        if (first == mFirstLine)
            return;
        mFirstLine = first;
        for (auto it = mLines.begin(); it != mLines.end();) {
            if (it.key() < first) {
                QAccessible::deleteAccessibleInterface(*it);
                it = mLines.erase(it);
            } else {
                ++it;
            }
        }
    }

    mutable QHash<qint64, QAccessible::Id> mLines;
    // The first line's number when the items were last looked over.
    mutable qint64 mFirstLine = -1;
};

QAccessibleInterface* EventLogInterface(const QString&, QObject* object)
{
    auto* view = qobject_cast<EventLogView*>(object);
    return view ? new EventLogAccessible(view) : nullptr;
}

}  // namespace

void EventLogView::installAccessibility()
{
    static const bool installed = [] {
        QAccessible::installFactory(EventLogInterface);
        return true;
    }();
    (void)installed;
}
