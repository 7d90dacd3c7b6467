// A preference pane module for the preferences window's tests. What a pane does comes from its
// bundle's Info.plist, so that one module serves several test bundles:
//   TestShouldUnselect  the answer to shouldUnselect (1 now, 2 later, 0 stay); 1 when absent
//   TestFailsToLoad     true: the pane makes no page
//   TestViewHeight      the page's height; 200 when absent
//   TestTexts           texts of labels on the page
// The pane records the calls it hears in its "calls" property.
#include "AppKit/PreferencePane.h"

#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

class TestPane : public AppKit::PreferencePane {
public:
    explicit TestPane(std::shared_ptr<Foundation::Bundle> bundle) : PreferencePane(std::move(bundle)) {}

    QWidget* assignMainView() override
    {
        record(QStringLiteral("loadMainView"));
        if (info(QStringLiteral("TestFailsToLoad")).toBool())
            return nullptr;
        auto* view = new QWidget;
        auto* layout = new QVBoxLayout(view);
        for (const QVariant& text : info(QStringLiteral("TestTexts")).toList())
            layout->addWidget(new QLabel(text.toString(), view));
        auto* field = new QLineEdit(view);
        field->setObjectName(QStringLiteral("initialKeyView"));
        layout->addWidget(field);
        setInitialKeyView(field);
        const QVariant height = info(QStringLiteral("TestViewHeight"));
        view->resize(400, height.isValid() ? height.toInt() : 200);
        return view;
    }

    void willSelect() override { record(QStringLiteral("willSelect")); }
    void didSelect() override { record(QStringLiteral("didSelect")); }
    UnselectReply shouldUnselect() override
    {
        record(QStringLiteral("shouldUnselect"));
        const QVariant answer = info(QStringLiteral("TestShouldUnselect"));
        return answer.isValid() ? UnselectReply(answer.toInt()) : UnselectNow;
    }
    void willUnselect() override { record(QStringLiteral("willUnselect")); }
    void didUnselect() override { record(QStringLiteral("didUnselect")); }

private:
    QVariant info(const QString& key) const { return bundle()->InfoValue(key); }
    void record(const QString& call) { setProperty("calls", property("calls").toStringList() << call); }
};

TRACELEAF_PREFERENCE_PANE_MODULE(TestPane)
