#pragma once
// The split editor: a container of editor panes that the user splits and closes. Its area is a
// tree of split views (QVXSplitEditorSplitView); each node lays its children out stacked or
// side by side, and each child is an editor pane or another node. What a pane shows is the
// subclass's business: makeEditorContentView makes each pane's content view, which holds a
// QVXSplitEditorScrollView at some depth; that scroll view carries the pane's split and close
// buttons.
//
// A subclass calls setupSplitEditorView() at the end of its constructor (the first pane is
// made by its makeEditorContentView); a container shown before that sets itself up then.

#include "AppKit/Validation.h"

#include <QPointer>
#include <QVariantMap>
#include <QWidget>

class QMenu;
class QVXSplitEditorSplitView;

class QVXSplitEditorView : public QWidget, public AppKit::ItemValidation {
    Q_OBJECT
public:
    explicit QVXSplitEditorView(QWidget* parent = nullptr);
    ~QVXSplitEditorView() override;

    void setupSplitEditorView();
    QVXSplitEditorSplitView* rootSplitView() const { return m_root; }

    // A new content view of that size showing what `source` shows (null for the first pane).
    // Subclasses must override it; the base makes none.
    virtual QWidget* makeEditorContentView(const QRect& frame, QWidget* source);
    // Called first by every close: the content view to take out of the tree. Subclasses
    // forget the pane here.
    virtual QWidget* editorContentViewRemoved(QWidget* contentView);

    // Adds the split commands to a contextual menu that a view inside is building.
    Q_INVOKABLE void buildContextualMenu(QMenu* menu);

    bool validateMenuItem(AppKit::ValidatedItem& item) override;

    virtual QVariantMap saveState() const;
    virtual void restoreState(const QVariantMap& state);

public slots:
    // Closes every pane but the first.
    void closeAllSplitters(QObject* sender = nullptr);

protected:
    void showEvent(QShowEvent* event) override;

private:
    QVXSplitEditorSplitView* m_root = nullptr;
};
