#pragma once
// Apple-event values put into words by a scripting component: the source text of a handler
// call, of a reference to a user property and of the Finder's reference to a file. The
// component decides the wording; these functions hand it the descriptors and return its
// text. Each runs under the scripting lock and may be called on any thread. Failing statuses
// are thrown as `long`, after the lock has been given back and what was made disposed of.

#include "MacToolboxLib/CFileSpec.h"
#include "MacToolboxLib/TCLString.h"

#include "AppleEvents/AEDataModel.h"
#include "Components/Components.h"

class COSAComponent;

// `handlerName` is either an 'evnt' descriptor (event class and event ID, 8 bytes) or the
// name of a subroutine: the text of that event, or of a call of that subroutine.
TCLString GetEventSourceText(const AEDesc& handlerName, const COSAComponent& component);

// The display text of a reference to the user property `propertyName`.
TCLString GetPropertyReferenceText(const AEDesc& propertyName, const COSAComponent& component);

// The text of the Finder's reference to the file (by name, inside each folder by name, down
// from the disk), worded in the Finder's terms. The Finder application is looked up by its
// bundle identifier "com.apple.finder" the first time it is needed and remembered once found.
// The text is made by a second instance of the same component kept for the purpose, so the
// caller's instance keeps its own default target.
TCLString GetFinderReferenceText(CFileSpec file, const COSAComponent& component);

// The source text of `value` worded in the terms of the application at `application`, as it
// reads inside a tell block for it: references rooted in nothing belong to that application.
// Made by the second instance of the component, as the Finder's references are, so the
// caller's instance keeps its own default target.
TCLString GetSourceTextInApplication(const AEDesc& value, const FSRef& application, ComponentInstance instance);
