#pragma once
// The go-to-line sheet: asks for a line number (the caret's line to start with) and puts the
// caret at the start of that line. A number outside 1 … the line count, or no number at all,
// is refused with an alert and the sheet stays open. Outlets of the "TLOSAScriptGotoLine"
// interface: view 1 the line field, view 2 the label with the line count.

#include "Application/QVXSheetController.h"

#include "CarbonCore/MacTypes.h"

#include <QPointer>

#include <memory>

class TLOSAScriptTextView;

class TLOSAScriptGotoLineController : public QVXSheetController {
    Q_OBJECT
public:
    static std::shared_ptr<TLOSAScriptGotoLineController> controller();
    TLOSAScriptGotoLineController();

    void showSheetFor(TLOSAScriptTextView* textView);
    SInt32 maxLines() const { return mMaxLines; }

public slots:
    void doOK(QObject* sender) override;

protected:
    void sheetDidEnd(QDialog* sheet, int returnCode) override;

private:
    QPointer<TLOSAScriptTextView> mTextView;
    SInt32 mMaxLines = 0;
};
