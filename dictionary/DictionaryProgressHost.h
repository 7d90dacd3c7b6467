#pragma once
// The program's host of scripting dictionaries: a dictionary's Apple events sent from the main
// thread go out inside a progress scope (nested in the active one, or a new one titled with the
// dictionary's title and "Communicating with <application>"), so that the user sees the panel,
// can stop the send and the scope's time limit holds; an application that quit during a send
// and a damaged dictionary are told to the user in alerts. The program installs it at start-up
// (InstallDictionaryProgressHost).

#include "dictionary/Dictionary.h"

class DictionaryProgressHost : public Dictionary::Host {
public:
    long SendWithProgress(const AEDesc* event, AEDesc* reply, long sendMode, const TCLString& title,
                          const TCLString& message) override;
    // From any thread: the alert is shown on the main thread.
    void ApplicationDied(const CFileSpec& application, const AEDesc* event) override;
    void ShowAlert(const TCLString& title, const TCLString& message, const TCLString& button) override;
};

// Installs the process-wide host for every dictionary.
void InstallDictionaryProgressHost();
