// The help buttons of the panes whose help page the application opens: each asks for it with
// its notification, the pane as object.
#include "PaneTestSupport.h"

#include <QPushButton>

using namespace panes_test;

namespace {

class PaneHelpTest : public PaneTest {};

}  // namespace

TEST_F(PaneHelpTest, HelpButtonsPostTheirPanesHelpRequest)
{
    struct Case {
        const char* pane;
        const char* notification;
    };
    const Case cases[] = {{"DictionarySettingsPane", "kDictionaryHelpNotification"},
                          {"MenuKeysPane", "kMenuKeysHelpNotification"},
                          {"SoftwareUpdatePane", "QVX_SoftwareUpdateHelpNotification"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pane);
        openPane(c.pane);
        NotificationLog log({c.notification}, pane());
        control<QPushButton>("helpButton")->click();
        EXPECT_EQ(log.names(), QStringList{c.notification});
        TearDown();
    }
}
