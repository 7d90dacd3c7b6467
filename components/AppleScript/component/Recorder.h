#pragma once
// Recording: while a component instance records, every running application that takes Apple
// events records its actions. 'aevt'/'reca' starts an application's recording (answered at
// once, so that nothing done after OSAStartRecording returns is missed); 'aevt'/'rec1' asks
// for what it recorded, and the application keeps that request unanswered until it has
// recorded something, then answers with the recorded events (a list of Apple events); the
// recorder asks again at once. 'aevt'/'recc' ends an application's recording and answers its
// pending request. Applications started while the recording runs are asked as they appear;
// one that answers 'reca' with an error records nothing and is not asked again.
//
// Each answer becomes script text, a tell block per application in its terms, which goes to
// the host as an 'ascr'/'recd' event (the text as its direct parameter) through the host's
// send procedure, and is kept: when the recording stops, the recorded statements are added to
// the end of the script recorded into.

#include "AppleEvents/AEDataModel.h"
#include "engine/ApplicationBridge.h"

#include <atomic>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <sys/types.h>
#include <thread>
#include <vector>

namespace AppleScript {

class Recorder {
public:
    // Turns one recorded event into a statement (without its tell block).
    using Renderer = std::function<std::u16string(const AppleEvent& event, const Value& application)>;
    // Hands recorded text to the host.
    using Deliver = std::function<void(const std::u16string& text)>;

    Recorder(Renderer render, Deliver deliver);
    ~Recorder();
    Recorder(const Recorder&) = delete;
    Recorder& operator=(const Recorder&) = delete;

    // Stops asking, ends every application's recording and answers all that was recorded.
    std::u16string stop();

private:
    // Starts recording in the running applications not yet asked.
    void scan();
    void watch();
    void listen(pid_t pid, Value application);

    Renderer render_;
    Deliver deliver_;
    std::atomic<bool> stopping_{false};
    std::mutex mutex_;
    std::u16string recorded_;
    std::map<pid_t, std::thread> listeners_;
    std::thread watcher_;
};

}  // namespace AppleScript
