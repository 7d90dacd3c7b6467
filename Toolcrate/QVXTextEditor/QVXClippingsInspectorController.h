#pragma once
// The clippings inspector: the Clippings menu's tree in an inspector panel. Invoke inserts the
// selected clipping into the code text view that has the focus (enabled only while an editable
// one does); New Clipping makes a clipping file of that view's selection in the user's
// Clippings folder, where the menu and the inspector show it.
#include "QVXTextEditor/QVXFilesInspectorController.h"

class QVXTextView;

class QVXClippingsInspectorController : public QVXFilesInspectorController {
    Q_OBJECT
public:
    explicit QVXClippingsInspectorController(QObject* parent = nullptr);
    ~QVXClippingsInspectorController() override;

    QVXFilesMenuController* menuController() const override;
    QString nibName() const override { return QStringLiteral("QVXClippingsInspector"); }

    bool editorIsKey() const { return mEditorIsKey; }
    QPushButton* newClippingButton() const { return mNewClippingButton; }

    // The file a new clipping of `text` gets in `folder`: its first words (at most 32
    // characters, no "/" or line breaks) with ".txt", numbered when the name is taken; the text
    // is written in UTF-8. Answers the path, or an empty string when nothing could be written.
    static QString writeClipping(const QString& folder, const QString& text);

public slots:
    void doInvoke(QObject* sender = nullptr) override;
    // A clipping file of the focused editor's selection; beeps without an editor or selection.
    void doNewClipping(QObject* sender = nullptr);

protected:
    void addButtons(QBoxLayout* row) override;
    void viewDidLoad() override;
    void menuViewSelectionChanged() override;

private:
    void editorViewBecameKey(QVXTextView* view);
    void editorResignedKey();
    void updateInvokeButton();
    QVXTextView* focusedEditor() const;

    QPushButton* mNewClippingButton = nullptr;
    bool mEditorIsKey = false;
};
