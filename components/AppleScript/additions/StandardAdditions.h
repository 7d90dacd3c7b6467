#pragma once
// The standard scripting additions: commands every script can use (display dialog, do shell
// script, path to, read and write, random number …), answered as Apple events by handlers in
// the system handler table of the process that installs them. Their terms are in
// StandardAdditions.osax/Contents/Resources/StandardAdditions.sdef, which the scripting
// component reads; the handlers are here.
//
// A process installs them once (the scripting component does so for the events it sends
// itself; a host that installs a send procedure installs them in its own tables). The
// commands that ask the person at the machine (display dialog, display alert, the choose
// commands) go through the interaction handler the host installs; without one, or
// when the event's interaction level ('inte') says never, they fail with -1713.
//
// do shell script runs its text with /bin/sh -c, as that command exists to do; nothing else
// here runs a shell or takes a path from a script as anything but a path.

#include "AppleEvents/AEDataModel.h"

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace StandardAdditions {

struct InteractionRequest {
    enum class Kind {
        Dialog, Alert, ChooseFile, ChooseFromList, ChooseFolder, ChooseFileName, ChooseApplication, ChooseURL,
        ChooseColor
    };
    // The picture of a dialog (with icon) or the kind of an alert (as).
    enum class Icon { None, Stop, Note, Caution, File, Critical, Informational, Warning };
    Kind kind = Kind::Dialog;
    std::u16string text;           // the dialog's message, the alert's headline, the prompt
    std::u16string message;        // the alert's explanation
    std::u16string title;
    std::vector<std::u16string> buttons;
    int defaultButton = 0;         // 1-based; 0 none
    int cancelButton = 0;          // 1-based; 0 none
    bool hasAnswerField = false;
    std::u16string defaultAnswer;
    bool hiddenAnswer = false;
    Icon icon = Icon::None;
    std::string iconFile;          // Icon::File: the POSIX path of the picture
    double givingUpAfter = 0;      // seconds; 0 never
    std::vector<std::u16string> items;         // choose from list, choose application (names)
    std::vector<std::u16string> defaultItems;
    bool multipleSelections = false;
    bool emptySelection = false;
    // choose file, choose folder, choose file name
    std::vector<std::u16string> fileTypes;     // extensions or type identifiers; empty: any
    std::string defaultLocation;               // a folder's POSIX path; empty: the host's choice
    std::u16string defaultName;                // choose file name
    bool invisibles = true;
    bool showingPackageContents = false;
    std::vector<std::string> itemPaths;        // choose application: the bundle of each item
    std::vector<std::u16string> services;      // choose URL: the kinds of server to offer
    bool editableURL = true;
    std::array<uint16_t, 3> defaultColor{0, 0, 0};  // choose color: red, green, blue
};

struct InteractionAnswer {
    bool gaveUp = false;
    int button = 0;                // 1-based: which button was pressed; 0 none
    std::u16string text;           // what was typed; choose URL: the URL
    std::vector<int> chosen;       // choose from list, choose application: 1-based positions
    bool cancelled = false;        // the chooser's cancel button
    std::vector<std::string> files;  // choose file, folder, file name: POSIX paths
    std::array<uint16_t, 3> color{0, 0, 0};  // choose color
};

// How the host asks the person. An empty handler: no interaction is possible.
using InteractionHandler = std::function<InteractionAnswer(const InteractionRequest&)>;
void SetInteractionHandler(InteractionHandler handler);

// Installs the handlers in this process's system table (once; later calls do nothing).
OSErr Install();

// The commands that wait on time or on another process (delay, do shell script) and call no
// scripting component while they do. A host may run them on the script's own thread with its
// hold on the scripting lock handed over, so that neither the host nor a stop waits for them.
bool WaitsWithoutComponent(AEEventClass eventClass, AEEventID eventID);

// While one lives, the waits of the commands run on this thread ask the check, a few times a
// second, whether the script is to stop: a delay then ends, a shell command is ended (asked to
// end, then killed if it will not), and the command fails with the user's cancel (-128).
class StopCheckScope {
public:
    explicit StopCheckScope(std::function<bool()> check);
    ~StopCheckScope();
    StopCheckScope(const StopCheckScope&) = delete;
    StopCheckScope& operator=(const StopCheckScope&) = delete;

private:
    std::function<bool()> mCheck;
    const std::function<bool()>* mOuter;
};

}  // namespace StandardAdditions
