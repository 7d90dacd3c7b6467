// Several documents in one window: closing one makes its neighbour current and leaves the
// window open until the last one goes.
#include "AppKit/Exceptions.h"
#include "Application/QVXDocument.h"
#include "Application/QVXMultiDocumentWindow.h"
#include "Application/QVXMultiDocumentWindowController.h"

#include <QPointer>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

namespace {

struct ThreeDocuments {
    QPointer<QVXMultiDocumentWindow> window = new QVXMultiDocumentWindow;
    QPointer<QVXMultiDocumentWindowController> controller = new QVXMultiDocumentWindowController(window.data());
    QList<QPointer<QVXDocument>> documents;

    explicit ThreeDocuments(int count = 3)
    {
        for (int i = 0; i < count; ++i) {
            auto* document = new QVXDocument;
            document->setObjectName(QStringLiteral("d%1").arg(i));
            document->addWindowController(controller);
            documents << document;
        }
        window->show();
    }
    ~ThreeDocuments()
    {
        for (const QPointer<QVXDocument>& document : documents)
            delete document.data();
        QTest::qWait(1);
        delete window.data();
    }
    // Closes a document the way the window's Close does.
    void closeThroughWindow(int index)
    {
        controller->setDocument(documents[index]);
        documents[index]->shouldCloseWindowController(controller, [](bool shouldClose) { EXPECT_FALSE(shouldClose); });
        QTest::qWait(1);
    }
    QString current() const { return controller && controller->document() ? controller->document()->objectName() : QString(); }
};

}  // namespace

TEST(MultiDocumentWindow, AddingToAnotherDocumentKeepsTheFirstAndTheLastAddedIsCurrent)
{
    ThreeDocuments set;
    EXPECT_EQ(set.controller->documents().size(), 3);
    for (const auto& document : set.documents)
        EXPECT_TRUE(document->windowControllers().contains(set.controller));
    EXPECT_EQ(set.current(), "d2");
}

TEST(MultiDocumentWindow, ClosingTheCurrentDocumentMakesItsNeighbourCurrent)
{
    struct Case {
        int closed;
        QString current;
    };
    for (const Case& test : {Case{1, "d2"}, Case{2, "d1"}, Case{0, "d1"}}) {
        ThreeDocuments set;
        set.closeThroughWindow(test.closed);
        EXPECT_FALSE(set.documents[test.closed]) << test.closed;
        EXPECT_EQ(set.controller->documents().size(), 2) << test.closed;
        EXPECT_EQ(set.current(), test.current) << test.closed;
        EXPECT_TRUE(set.window->isVisible());
    }
}

TEST(MultiDocumentWindow, ClosingAnotherDocumentLeavesTheCurrentOne)
{
    ThreeDocuments set;
    set.controller->setDocument(set.documents[0]);
    set.documents[2]->close();
    QTest::qWait(1);
    EXPECT_EQ(set.current(), "d0");
    EXPECT_EQ(set.controller->documents().size(), 2);
}

TEST(MultiDocumentWindow, ClosingTheOnlyDocumentClosesTheWindow)
{
    ThreeDocuments set(1);
    set.closeThroughWindow(0);
    EXPECT_FALSE(set.documents[0]);
    EXPECT_FALSE(set.window && set.window->isVisible());
}

TEST(MultiDocumentWindow, RemovingADocumentItDoesNotShowIsAContractFailure)
{
    ThreeDocuments set(1);
    QVXDocument stranger;
    try {
        set.controller->removeObjectFromDocuments(&stranger);
        ADD_FAILURE() << "no failure raised";
    } catch (const AppKit::Exception& failure) {
        EXPECT_EQ(failure.reason(), "document is not associated with this window controller");
    }
}

TEST(MultiDocumentWindow, ADocumentDeletedOutrightLeavesTheList)
{
    ThreeDocuments set;
    QSignalSpy changes(set.controller.data(), &QVXMultiDocumentWindowController::documentsChanged);
    delete set.documents[1].data();
    EXPECT_EQ(changes.count(), 1);
    ASSERT_EQ(set.controller->documents().size(), 2);
    for (AppKit::Document* document : set.controller->documents())
        EXPECT_NE(document, nullptr);
    EXPECT_EQ(set.controller->documents().at(0)->objectName(), "d0");
    EXPECT_EQ(set.controller->documents().at(1)->objectName(), "d2");
}
