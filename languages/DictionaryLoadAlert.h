#pragma once
// How the dictionary loader tells the user that a dictionary cannot be read: an
// application-modal alert with a title, a message and one button. It goes through this
// interface so that the program (or a test) can put its own in place.

#include "MacToolboxLib/TCLString.h"

#include <memory>

class DictionaryLoadAlert {
public:
    virtual ~DictionaryLoadAlert() = default;

    // Shows the alert and returns once the user has closed it.
    virtual void Show(const TCLString& title, const TCLString& message,
                      const TCLString& button) = 0;
};

// The alert in use: by default an application-modal message box when the program has a
// widget application object (the text also goes to the system log).
std::shared_ptr<DictionaryLoadAlert> GetDictionaryLoadAlert();
// Puts another in place; null brings the default back.
void SetDictionaryLoadAlert(std::shared_ptr<DictionaryLoadAlert> alert);
